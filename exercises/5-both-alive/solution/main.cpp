#include <iostream>

#include "../../common/PauseConsole.h"
#include "Film.h"

int main() {
  // Plain new and delete: the lifetime of each record is what this program shows.
  auto* film = new Film(0, "", "", 0.0F);
  film->setKodeFilm(1);
  film->setJudulFilm("Sang Pemimpi");
  film->setGenre("Drama");
  film->setHarga(5000.0F);

  std::cout << film->getKodeFilm() << std::endl;
  std::cout << film->getJudulFilm() << std::endl;
  std::cout << film->getGenre() << std::endl;
  std::cout << film->getHarga() << std::endl << std::endl;

  // A second record, made while the first still lives; the first goes first.
  auto* kedua = new Film(0, "", "", 0.0F);  // kedua: the second
  delete film;
  delete kedua;

  std::cout << std::endl;
  pauseConsole();
  return 0;
}
