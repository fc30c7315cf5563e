#include <iostream>
#include <memory>

#include "../../common/PauseConsole.h"
#include "Pegawai.h"

int main() {
  // Each record lives in a block of its own: its unique_ptr deletes it where the block closes.
  {
    std::unique_ptr<Pegawai> pegawai(new Pegawai(0, "", "", 0.0F));
    pegawai->setNIP(101);
    pegawai->setnama("Gemo");
    pegawai->setGolongan("I");
    pegawai->setGaji(10000.0F);
    const float tunjangan = pegawai->hitungTunjangan();  // allowance

    std::cout << pegawai->getNIP() << std::endl;
    std::cout << pegawai->getNama() << std::endl;
    std::cout << pegawai->getGolongan() << std::endl;
    std::cout << pegawai->getGaji() << std::endl;
    std::cout << tunjangan << std::endl << std::endl;
  }
  std::cout << std::endl << std::endl;

  { const std::unique_ptr<Pegawai> kedua(new Pegawai(0, "", "", 0.0F)); }

  std::cout << std::endl;
  pauseConsole();
  return 0;
}
