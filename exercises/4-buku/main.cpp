#include <iostream>

#include "../../common/PauseConsole.h"
#include "Buku.h"

int main() {
  // Plain new and delete: the lifetime of each record is what this program shows.
  auto* buku = new Buku(0, "", "", 0.0F);
  // Fill the record through its setters here, then print it through its getters, as the task
  // shows.

  delete buku;

  // A second record, made and destroyed at once.
  buku = new Buku(0, "", "", 0.0F);
  delete buku;

  std::cout << std::endl;
  pauseConsole();
  return 0;
}
