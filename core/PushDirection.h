#pragma once
// The way a tile is pushed into the hole, as a finger pushes it: Left
// pushes the tile right of the hole leftwards into it, Up the tile below
// the hole upwards, and so on. The arrow keys name these directions.

namespace tilvero {

enum class PushDirection { Left, Right, Up, Down };

}  // namespace tilvero
