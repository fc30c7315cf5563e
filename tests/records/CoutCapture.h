#ifndef TESTS_COUTCAPTURE_H_
#define TESTS_COUTCAPTURE_H_

#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>

namespace demo_test {

// Sends everything written to std::cout into a string for as long as the guard lives.
class CoutCapture {
 public:
  CoutCapture() : previous_(std::cout.rdbuf(captured_.rdbuf())) {}
  ~CoutCapture() { std::cout.rdbuf(previous_); }
  CoutCapture(const CoutCapture&) = delete;
  CoutCapture& operator=(const CoutCapture&) = delete;
  CoutCapture(CoutCapture&&) = delete;
  CoutCapture& operator=(CoutCapture&&) = delete;

  // What was written since the guard was made, or since the last take().
  std::string take() {
    std::string text = captured_.str();
    captured_.str({});
    return text;
  }

 private:
  std::ostringstream captured_;
  std::streambuf* previous_;
};

}  // namespace demo_test

#endif  // TESTS_COUTCAPTURE_H_
