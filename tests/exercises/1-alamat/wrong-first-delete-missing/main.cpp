#include <iostream>

#include "../../common/PauseConsole.h"
#include "Pegawai.h"

int main() {
  // Plain new and delete: the lifetime of each record is what this program shows.
  auto* pegawai = new Pegawai(0, "", "", 0.0F);
  pegawai->setNIP(101);
  pegawai->setnama("Gemo");
  pegawai->setAlamat("Jl. Merdeka No. 10");
  pegawai->setGolongan("I");
  pegawai->setGaji(10000.0F);
  const float tunjangan = pegawai->hitungTunjangan();  // allowance

  std::cout << pegawai->getNIP() << std::endl;
  std::cout << pegawai->getNama() << std::endl;
  std::cout << pegawai->getAlamat() << std::endl;
  std::cout << pegawai->getGolongan() << std::endl;
  std::cout << pegawai->getGaji() << std::endl;
  std::cout << tunjangan << std::endl << std::endl;
  std::cout << std::endl << std::endl;

  // A second record, made and destroyed at once.
  pegawai = new Pegawai(0, "", "", 0.0F);
  delete pegawai;

  std::cout << std::endl;
  pauseConsole();
  return 0;
}
