// What the program works out that someone may do with a file, where the disk's own answer is not to be
// trusted (a FUSE disk without default_permissions): the kernel's answer on a disk that gives one. Each
// case states the answer; run as root, the kernel gives it too, asked under the asker's identity of a
// file given the same owner, group, mode and ACL on this machine's temporary folder.
#include "platform/files/FileAccess.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using FileAccess::Asker;
using FileAccess::IdRanges;
using FileAccess::Subject;
using FilePermissions::AclEntry;

constexpr uid_t kOwner = 4001;
constexpr gid_t kGroup = 4002;
constexpr uid_t kNamedUser = 4004;
constexpr gid_t kNamedGroup = 4006;

const IdRanges kEveryId{{0, std::numeric_limits<std::uint32_t>::max()}};

Asker plain(uid_t uid, gid_t gid, std::vector<gid_t> groups = {}) {
    return {.uid = uid, .gid = gid, .groups = std::move(groups), .users = kEveryId, .groupIds = kEveryId};
}

const Asker kTheOwner = plain(kOwner, kOwner);
const Asker kGroupMember = plain(4003, 4003, {kGroup});
const Asker kGroupMemberByItsId = plain(4003, kGroup);
const Asker kAnyoneElse = plain(4007, 4007);
const Asker kTheNamedUser = plain(kNamedUser, kNamedUser);
const Asker kNamedGroupMember = plain(4005, 4005, {kNamedGroup});
const Asker kRoot{.overridesAll = true, .readsAll = true, .users = kEveryId, .groupIds = kEveryId};
// Root of a user namespace that maps root alone, as a sandbox run by an ordinary user does: the file's
// owner and group are not its own.
const Asker kRootOfANamespace{
    .overridesAll = true, .readsAll = true, .users = {{0, 1}}, .groupIds = {{0, 1}}};
// A backup program that may read everything and nothing more.
Asker readerOfAll() {
    Asker asker = kAnyoneElse;
    asker.readsAll = true;
    return asker;
}

// An ACL in setfacl's words, every entry given and in the kernel's order ("u::rw-,u:4004:r--,g::---,
// m::r--,o::---").
std::vector<AclEntry> aclFrom(const std::string& text) {
    std::vector<AclEntry> acl;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(',', at), text.size());
        const std::string entry = text.substr(at, end - at);
        const std::size_t colon = entry.find(':'), second = entry.rfind(':');
        const std::string id = entry.substr(colon + 1, second - colon - 1);
        const std::string perm = entry.substr(second + 1);
        const quint16 bits = (perm[0] == 'r' ? 4 : 0) | (perm[1] == 'w' ? 2 : 0) | (perm[2] == 'x' ? 1 : 0);
        const char tag = entry[0];
        const quint16 kind = tag == 'u' ? (id.empty() ? FilePermissions::kUserObj : FilePermissions::kUser)
                             : tag == 'g'
                                 ? (id.empty() ? FilePermissions::kGroupObj : FilePermissions::kGroup)
                             : tag == 'm' ? FilePermissions::kMask
                                          : FilePermissions::kOther;
        acl.push_back({kind, bits, id.empty() ? 0xffffffffu : static_cast<quint32>(std::stoul(id))});
        at = end + 1;
    }
    return acl;
}

// Takes an asker's identity for a scope (root's own needs none), and gives root's back at the end.
class AsAsker {
public:
    explicit AsAsker(const Asker& asker) : switching_(asker.uid != 0) {
        if (!switching_) return;
        switched_ = ::setgroups(asker.groups.size(), asker.groups.data()) == 0 && ::setegid(asker.gid) == 0 &&
                    ::seteuid(asker.uid) == 0;
    }
    ~AsAsker() {
        if (!switching_) return;
        EXPECT_EQ(::seteuid(0), 0);
        EXPECT_EQ(::setegid(0), 0);
        EXPECT_EQ(::setgroups(0, nullptr), 0);
    }
    AsAsker(const AsAsker&) = delete;
    AsAsker& operator=(const AsAsker&) = delete;
    bool switched() const { return !switching_ || switched_; }

private:
    bool switching_;
    bool switched_ = false;
};

struct Case {
    const char* name;
    mode_t mode;
    const char* acl;  // all of it, in setfacl's words; empty: none
    Asker asker;
    mode_t expected;
    bool kernelShows = true;  // this machine's kernel can be asked as the asker (no capabilities of its own)
};

}  // namespace

TEST(FileAccessTest, TheJudgementIsTheKernels) {
    const Case cases[] = {
        {"the owner of a 0600 file", 0600, "", kTheOwner, 06},
        {"another user, a 0600 file", 0600, "", kAnyoneElse, 0},
        {"another user, a 0644 file", 0644, "", kAnyoneElse, 04},
        {"another user, a 0666 file", 0666, "", kAnyoneElse, 06},
        {"a member of the group, 0664", 0664, "", kGroupMember, 06},
        {"a member of the group by its own id, 0664", 0664, "", kGroupMemberByItsId, 06},
        // The first class that is the asker's counts, whatever the next would give.
        {"a member of the group, 0604", 0604, "", kGroupMember, 0},
        {"the owner, 0460", 0460, "", kTheOwner, 04},
        {"a named user", 0660, "u::rw-,u:4004:rw-,g::r--,m::rw-,o::---", kTheNamedUser, 06},
        {"a named user, within the mask", 0640, "u::rw-,u:4004:rw-,g::r--,m::r--,o::---", kTheNamedUser, 04},
        {"a named user's own entry, not the group's", 0666, "u::rw-,u:4004:---,g::rw-,m::rw-,o::rw-",
         plain(kNamedUser, kNamedUser, {kGroup}), 0},
        {"a named group", 0660, "u::rw-,g::---,g:4006:rw-,m::rw-,o::---", kNamedGroupMember, 06},
        // A group entry that is the asker's and grants nothing keeps them from the others' entry.
        {"a named group that grants nothing", 0666, "u::rw-,g::r--,g:4006:---,m::rw-,o::rw-",
         kNamedGroupMember, 0},
        {"the file's group in an ACL", 0664, "u::rw-,u:4004:r--,g::rw-,m::rw-,o::r--", kGroupMember, 06},
        {"anyone else, with an ACL", 0664, "u::rw-,u:4004:r--,g::rw-,m::rw-,o::r--", kAnyoneElse, 04},
        // With no bits in the mask the kernel reads the mode alone: the named user counts as anyone else.
        {"a named user, an empty mask", 0604, "u::rw-,u:4004:rw-,g::r--,m::---,o::r--", kTheNamedUser, 04},
        {"root, another user's 0600 file", 0600, "", kRoot, 06},
        {"root, a 0700 file", 0700, "", kRoot, 07},
        {"root, a file nobody may use", 0000, "", kRoot, 06},
        {"root of a namespace, 0600", 0600, "", kRootOfANamespace, 0, false},
        {"root of a namespace, 0644", 0644, "", kRootOfANamespace, 04, false},
        {"a reader of all, 0600", 0600, "", readerOfAll(), 04, false},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0711), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Subject subject{.owner = kOwner, .group = kGroup, .mode = c.mode, .acl = aclFrom(c.acl)};
        EXPECT_EQ(FileAccess::judgedAccess(subject, c.asker), c.expected);
        if (!c.kernelShows || ::geteuid() != 0) continue;

        // The same file on this disk, as the program reads it, and as the kernel judges it.
        const QString path = folder.filePath("file");
        QFile::remove(path);
        ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly));
        const QByteArray name = QFile::encodeName(path);
        ASSERT_EQ(::chown(name.constData(), kOwner, kGroup), 0);
        ASSERT_EQ(::chmod(name.constData(), c.mode), 0);
        if (*c.acl != '\0') {
            QProcess setfacl;
            setfacl.start("setfacl", {"--set", c.acl, path});
            ASSERT_TRUE(setfacl.waitForFinished(-1)) << "setfacl, of Debian's acl package, is needed";
            if (setfacl.exitCode() != 0) continue;  // a temporary folder that keeps no ACLs
        }
        const int fd = ::open(name.constData(), O_PATH | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        Subject read;
        EXPECT_EQ(FileAccess::subjectOf(fd, read), 0);
        ::close(fd);
        EXPECT_EQ(read.mode, c.mode);
        EXPECT_EQ(FileAccess::judgedAccess(read, c.asker), c.expected);
        mode_t kernel = 0;
        {
            const AsAsker as(c.asker);
            ASSERT_TRUE(as.switched());
            for (const auto& [bit, check] : {std::pair{04, R_OK}, std::pair{02, W_OK}, std::pair{01, X_OK}}) {
                if (::faccessat(AT_FDCWD, name.constData(), check, AT_EACCESS) == 0) kernel |= bit;
            }
        }
        EXPECT_EQ(kernel, c.expected) << "the kernel's answer";
    }
}
