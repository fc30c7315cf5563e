#include <iostream>
#include <memory>

#include "../../common/PauseConsole.h"
#include "Pegawai.h"

int main() {
  // Each record is owned by a std::unique_ptr, which deletes it at reset(); at the end of main
  // would be after the pause.
  std::unique_ptr<Pegawai> pegawai(new Pegawai(0, "", "", 0.0F));
  pegawai->setNIP(101);
  pegawai->setnama("Gemo");
  pegawai->setGolongan("I");
  pegawai->setGaji(10000.0F);
  const float tunjangan = pegawai->hitungTunjangan();  // allowance
  pegawai.reset();

  std::cout << pegawai->getNIP() << std::endl;
  std::cout << pegawai->getNama() << std::endl;
  std::cout << pegawai->getGolongan() << std::endl;
  std::cout << pegawai->getGaji() << std::endl;
  std::cout << tunjangan << std::endl << std::endl;
  std::cout << std::endl << std::endl;

  // A second record, made and destroyed at once.
  pegawai.reset(new Pegawai(0, "", "", 0.0F));
  pegawai.reset();

  std::cout << std::endl;
  pauseConsole();
  return 0;
}
