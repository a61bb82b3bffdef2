/*
 * Turns a failed check into an exception whose what() already holds the whole message, number
 * included, so a catcher can show it unchanged.
 */
#include "RunTimeError.h"

namespace tilvero {

RunTimeError::RunTimeError(int number, const std::string& description)
    : std::runtime_error("Run-time error '" + std::to_string(number) + "':\n\n" + description), number_(number) {}

void RaiseOverflow() { throw RunTimeError(6, "Overflow"); }

void RaiseSubscriptOutOfRange() { throw RunTimeError(9, "Subscript out of range"); }

// TileIndex passes the rejected index: 64 gives "Control array element '64' doesn't exist".
void RaiseNoSuchControl(long index) {
  throw RunTimeError(340, "Control array element '" + std::to_string(index) + "' doesn't exist");
}

void RaiseObjectNotSet() { throw RunTimeError(91, "Object variable or With block variable not set"); }

}  // namespace tilvero
