#pragma once

class QWidget;

// Centres the window on the main screen. On a screen smaller than the window its top-left corner
// stays on screen, so the title bar remains reachable.
void centreOnMainScreen(QWidget* window);
