# Shared by run.sh and test.sh: installs the Debian packages the build needs, only when missing.
PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev libsqlitecpp-dev libsqlite3-dev libxlsxwriter-dev
          libzip-dev libgtest-dev libgmock-dev libbenchmark-dev poppler-utils fonts-dejavu-core
          libhunspell-dev hunspell-en-us python3-docx python3-openpyxl locales acl
          bindfs exfat-fuse exfatprogs dosfstools fusefat sshfs openssh-server)

install_missing_packages() {
    local missing=()
    for p in "${PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Missing packages: ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "Root is needed to install them, and sudo is not installed: run this script as root, or install them as root first." >&2
            exit 1
        fi
        sudo="sudo"
    fi
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}
