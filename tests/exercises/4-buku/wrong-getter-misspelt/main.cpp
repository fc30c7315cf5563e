#include <iostream>

#include "../../common/PauseConsole.h"
#include "Buku.h"

int main() {
  // Plain new and delete: the lifetime of each record is what this program shows.
  // NOLINTBEGIN(cppcoreguidelines-owning-memory)
  auto* buku = new Buku(0, "", "", 0.0F);
  buku->setKodeBuku(7);
  buku->setJudul("Laskar Pelangi");
  buku->setPengarang("Andrea Hirata");
  buku->setHarga(75000.0F);

  std::cout << buku->getKodeBuku() << std::endl;
  std::cout << buku->getjudul() << std::endl;
  std::cout << buku->getPengarang() << std::endl;
  std::cout << buku->getHarga() << std::endl << std::endl;
  delete buku;

  // A second record, made and destroyed at once.
  buku = new Buku(0, "", "", 0.0F);
  delete buku;
  // NOLINTEND(cppcoreguidelines-owning-memory)

  std::cout << std::endl;
  pauseConsole();
  return 0;
}
