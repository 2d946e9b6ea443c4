#pragma once
// A class hierarchy for tools/unoverridden-virtuals.sh: every way this house declares and overrides
// a virtual, and two virtuals that nothing overrides.
class Shape {
 public:
  virtual ~Shape();
  // Overridden two classes down, its parameters over two lines.
  [[nodiscard]] virtual int area(int scale, int (*rounding)(int)) const;
  virtual void draw() = 0;                                 // overridden final
  virtual void unused();                                   // only an overload of it below
  [[nodiscard]] virtual bool alsoUnused() const noexcept;  // overridden by an unrelated class only
  void plain();
  // virtual void commented();
};
