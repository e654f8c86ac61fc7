// The debug serial line behind the UART: bytes go to the sink as they come, and a line that is an assertion
// report ("ASSERT [module] file(line): text") ends the run once it is complete.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace hostfw {

class DebugSerial {
 public:
  DebugSerial(std::function<void(std::string_view)> sink, std::function<void(const std::string &)> onAssertion)
      : sink_(std::move(sink)), onAssertion_(std::move(onAssertion)) {}

  void SetSink(std::function<void(std::string_view)> sink) { sink_ = std::move(sink); }
  void Put(char c);
  static bool IsAssertionReport(std::string_view line);

 private:
  std::function<void(std::string_view)> sink_;
  std::function<void(const std::string &)> onAssertion_;
  std::string line_;
};

}  // namespace hostfw
