// Console values: every kind prints one way, reads back the same way, and compares as written.
#include "platform/sim/value_text.h"

#include <gtest/gtest.h>

#include "platform/core/world.h"

using namespace platform::sim;
using platform::core::Color;
using platform::core::Color32;
using platform::core::Value;
using platform::core::ValueList;

// Checks the text form of console values from three sides: format_value on each kind of value,
// compare_values on a value and a written text, and the messages for texts that cannot be read or
// compared. A comparison takes three steps in order: parse_written_value reads the right-hand
// side, parse_compare_op reads the operator, and compare_values sets a bool. An empty string from
// the first or last step means success, which keeps a faulty script apart from a comparison that
// is merely false.
TEST(ValueText, EachKindPrintsOneWay) {
  platform::core::World w;
  auto* ball = w.create_object("Ball");
  auto* gone = w.create_object("Gone");
  // The handle is taken while the object still exists. After the destroy and the frame that
  // follows, it names nothing live and must print as null, alone and inside a list.
  const auto gone_ref = gone->handle();
  w.destroy(gone);
  w.frame(0.02f);

  // Numbers print with the fewest digits that read back as the same value in their own type: 0.1f
  // gives 0.1, while a third as a float needs 0.33333334. Negative zero loses its sign. Texts are
  // quoted and escaped but object names are bare, so the text "Ball" and the object Ball look
  // different.
  const std::pair<Value, const char*> cases[] = {
      {Value(42), "42"},
      {Value(-7), "-7"},
      {Value(7.5f), "7.5"},
      {Value(10.63f), "10.63"},
      {Value(0.1f), "0.1"},
      // Every digit it takes to read the number back, laid out as before.
      {Value(1.0f / 3.0f), "0.33333334"},
      {Value(123456.7f), "123456.7"},
      {Value(1e6), "1e+06"},
      {Value(1000000.0 + 61.0 / 60.0), "1000001.0166666667"},
      {Value(1e12 + 0.5), "1000000000000.5"},
      {Value(0.0001f), "0.0001"},
      {Value(1.5e-5f), "1.5e-05"},
      {Value(-2.5e20), "-2.5e+20"},
      {Value(-0.0f), "0"},
      {Value(true), "true"},
      {Value(false), "false"},
      {Value(glm::vec3(0.3f, 20.075f, -19.9f)), "(0.3, 20.075, -19.9)"},
      {Value(glm::vec2(1, 2)), "(1, 2)"},
      {Value(Color32{230, 32, 32, 255}), "(230, 32, 32, 255)"},
      {Value(Color{0.5f, 0.25f, 1, 1}), "(0.5, 0.25, 1, 1)"},
      {Value("Total: 5"), "\"Total: 5\""},
      {Value("say \"hi\"\n"), "\"say \\\"hi\\\"\\n\""},
      {Value(ball->handle()), "Ball"},
      {Value(gone_ref), "null"},
      {Value(platform::core::ObjectRef()), "null"},
      {Value(), "null"},
      {Value(ValueList{Value(ball->handle()), Value(gone_ref), Value(3)}), "[Ball, null, 3]"},
      {Value(ValueList{}), "[]"},
  };
  for (auto& [v, text] : cases) EXPECT_EQ(format_value(v), text);
}

TEST(ValueText, ComparesWithTheWrittenValue) {
  platform::core::World w;
  auto* ball = w.create_object("Gameplay Music");
  struct Case {
    Value actual;
    const char* op;
    const char* written;
    bool holds;
  };
  // The rows bracket the float tolerance: a gap of 0.00009 on 7.5 counts as equal and one of
  // 0.0002 does not. Ordering follows the same rule, so 7.5 is <= 7.50009 but not < it. Ordering a
  // null against a number is false and not an error.
  const Case cases[] = {
      {Value(5), "==", "5", true},
      {Value(5), "!=", "5", false},
      {Value(5), "<", "6", true},
      {Value(5), ">=", "5", true},
      {Value(5), ">", "5", false},
      {Value(5), "==", "5.00001", true},  // an integer against a float: the float tolerance
      {Value(5), "==", "5.001", false},
      {Value(7.5f), "==", "7.50009", true},
      {Value(7.5f), "==", "7.5002", false},
      {Value(7.5f), "<", "7.50009", false},  // equal within the tolerance is not less
      {Value(7.5f), "<=", "7.50009", true},
      {Value(7.5f), ">", "7.4", true},
      {Value(true), "==", "true", true},
      {Value(true), "!=", "false", true},
      {Value("Total: 5"), "==", "\"Total: 5\"", true},
      {Value("Total: 5"), "==", "\"Total: 6\"", false},
      {Value("b"), ">", "\"a\"", true},
      {Value(glm::vec3(0.3f, 20.075f, -19.9f)), "==", "(0.3, 20.075, -19.9)", true},
      {Value(glm::vec3(0.3f, 20.075f, -19.9f)), "==", "(0.3,20.075,-19.9)", true},
      {Value(glm::vec3(0.3f, 20.075f, -19.9f)), "!=", "(0.3, 20.076, -19.9)", true},
      {Value(Color32{230, 32, 32, 255}), "==", "(230, 32, 32, 255)", true},
      {Value(Color32{230, 32, 32, 255}), "==", "(230, 32, 33, 255)", false},
      {Value(Color{0.5f, 0.25f, 1, 1}), "==", "(0.5, 0.25, 1, 1)", true},
      {Value(ball->handle()), "==", "\"Gameplay Music\"", true},
      {Value(ball->handle()), "!=", "null", true},
      {Value(platform::core::ObjectRef()), "==", "null", true},
      {Value(), "==", "null", true},
      {Value(), "==", "0", false},
      {Value(), "<", "1", false},
      {Value(3), "==", "null", false},
      {Value(ValueList{Value(1), Value(2)}), "==", "[1, 2]", true},
      {Value(ValueList{Value(1), Value(2)}), "==", "[1]", false},
      {Value(ValueList{}), "==", "[]", true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(format_value(c.actual)) + " " + c.op + " " + c.written);
    WrittenValue e;
    ASSERT_EQ(parse_written_value(c.written, e), "");
    CompareOp op;
    ASSERT_TRUE(parse_compare_op(c.op, op));
    // Starting from the opposite of the expected answer makes the test fail if compare_values
    // returns without setting it.
    bool holds = !c.holds;
    EXPECT_EQ(compare_values(c.actual, op, e, holds), "");
    EXPECT_EQ(holds, c.holds);
  }
}

TEST(ValueText, FaultsOfTheScriptAreErrorsNotFalse) {
  // Each written value is readable by itself; the fault lies in pairing it with this kind of value
  // or this operator. The bare word Ball parses, for example, but only a quoted text compares with
  // a text.
  const std::tuple<Value, const char*, const char*, const char*> incomparable[] = {
      {Value(5), "==", "\"5\"", "a number compares with a number"},
      {Value("5"), "==", "5", "a text compares with a text in double quotes"},
      {Value("Ball"), "==", "Ball", "a text compares with a text in double quotes"},
      {Value(true), "<", "true", "a bool has no order; use == or !="},
      {Value(true), "==", "1", "a bool compares with true or false"},
      {Value(glm::vec3(1)), "==", "(1, 1)", "a vector compares with (x, y, z)"},
      {Value(glm::vec3(1)), "<", "(1, 1, 1)", "a vector3 has no order; use == or !="},
      {Value(Color32{1, 2, 3, 4}), "==", "(1, 2, 3, 4.5)", "an 8-bit colour compares with integer channels"},
  };
  for (auto& [actual, op_text, written, message] : incomparable) {
    WrittenValue e;
    ASSERT_EQ(parse_written_value(written, e), "");
    CompareOp op;
    ASSERT_TRUE(parse_compare_op(op_text, op));
    bool holds;
    // Only the message matters here, so holds is neither set beforehand nor read afterwards.
    EXPECT_EQ(compare_values(actual, op, e, holds), message) << written;
  }

  // These fail in parse_written_value, before a value to compare with is involved. The long
  // integer is just under 1e20, beyond even an unsigned 64-bit number, which ends near 1.8e19.
  const std::pair<const char*, const char*> unreadable[] = {
      {"", "a value is missing"},
      {"(1, 2", "missing )"},
      {"(1 2)", "expected , or ) in (...)"},
      {"()", "() holds nothing"},
      {"\"open", "a text is missing its closing quote"},
      {"\"bad \\q\"", "unknown escape \\q in a text"},
      {"1.2.3", "bad number \"1.2.3\""},
      {"99999999999999999999", "the integer 99999999999999999999 is too large"},
      {"5 6", "unexpected \"6\" after the value"},
  };
  for (auto& [text, message] : unreadable) {
    WrittenValue e;
    EXPECT_EQ(parse_written_value(text, e), message) << text;
  }
  // Lists nest 64 deep at most (found by the fuzz target: 5,000 brackets overflowed the stack).
  WrittenValue nested;
  EXPECT_EQ(parse_written_value(std::string(64, '[') + std::string(64, ']'), nested), "");
  EXPECT_EQ(parse_written_value(std::string(65, '[') + std::string(65, ']'), nested),
            "lists nested deeper than 64 levels");
  // Round brackets count towards the same limit. None of them is closed, yet the depth is what
  // gets reported, so the parser stops on the way in and does not first go 100000 levels down.
  EXPECT_EQ(parse_written_value(std::string(100000, '('), nested), "lists nested deeper than 64 levels");
  CompareOp op;
  EXPECT_FALSE(parse_compare_op("=", op));
  // The operator must match one of the known spellings exactly; swapping the characters of >= is
  // not accepted.
  EXPECT_FALSE(parse_compare_op("=>", op));
}
