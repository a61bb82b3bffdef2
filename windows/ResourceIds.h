#pragma once
// The numbers of the program's resources, shared by the resource script
// and the code (plain defines: the resource compiler reads this too).

#define TILVERO_ICON 1
#define TILVERO_BACKGROUND 2
