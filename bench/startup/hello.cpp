// The yardstick: a C++ program that does nothing but print, built like vorlane-cli.
#include <iostream>

int main() {
  std::cout << "hello\n";
  return 0;
}
