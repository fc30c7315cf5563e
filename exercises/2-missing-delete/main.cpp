#include <iostream>

#include "../../common/PauseConsole.h"
#include "Motor.h"

int main() {
  // Plain new and delete: the lifetime of each record is what this program shows.
  auto* rec = new motor(0, "", "", "");
  rec->setKodeMotor(1);
  rec->setMerek("HONDA");
  rec->setWarna("MERAH HITAM");
  const char* jenis = rec->jenisMotor(1);

  std::cout << rec->getKodeMotor() << std::endl;
  std::cout << rec->getMerek() << std::endl;
  std::cout << rec->getWarna() << std::endl;
  std::cout << jenis << std::endl << std::endl;
  delete rec;
  // Closes the destructor's open line, then leaves an empty one.
  std::cout << std::endl << std::endl;

  // A second record, made and destroyed at once; its destructor's line stays open for the pause.
  rec = new motor(0, "", "", "");

  pauseConsole();
  return 0;
}
