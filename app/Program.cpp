// Tilvero: the screen as a sliding-tile puzzle.

#include "Application.h"
#include "RandomSource.h"

int main(int argc, char** argv) {
  tilvero::SeededRandom random;
  return tilvero::RunApplication(argc > 0 ? argv[0] : "tilvero", random);
}
