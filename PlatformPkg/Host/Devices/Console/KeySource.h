// Where the console's input comes from: a key script played in virtual time, or the terminal.
#pragma once

#include <cstdint>
#include <vector>

#include "Devices/Console/KeyScript.h"

namespace hostfw::console {

struct Input {
  std::vector<EFI_KEY_DATA> keys;
  std::vector<PointerMove> moves;
};

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Time has moved on by elapsedMs; what arrived meanwhile is appended to input.
  virtual void poll(uint64_t elapsedMs, Input &input) = 0;
  // True when no input will ever come again.
  virtual bool exhausted() const = 0;
};

// Plays a key script: keys come as soon as their turn comes, pauses hold back what follows them.
class ScriptKeySource : public KeySource {
 public:
  explicit ScriptKeySource(std::vector<ScriptStep> steps) : steps_(std::move(steps)) {}

  void poll(uint64_t elapsedMs, Input &input) override;
  bool exhausted() const override { return next_ == steps_.size(); }

 private:
  std::vector<ScriptStep> steps_;
  size_t next_ = 0;
  uint64_t waited_ = 0;  // of the pause at next_
};

}  // namespace hostfw::console
