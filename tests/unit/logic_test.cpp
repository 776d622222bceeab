// The elements without a window: the hub's order and copies, the math element's operands and
// result type, and the if/else element's operands and comparison.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "elements/Hub.h"
#include "elements/IfElse.h"
#include "elements/Math.h"
#include "tests/unit/test_support.h"

using testing_support::TDeliveryScope;
using testing_support::TEventSink;
using testing_support::TValueSource;

namespace {

// An event target that logs the value it got and then changes it.
struct TChangingSink {
  std::vector<std::string>* Log;
  const char* Name;
  // Logs "Name value" and then overwrites Data.String, so a later receiver that shares the same
  // TData would see "changed by Name" instead of the value.
  void Take(TData& Data, uint16_t) {
    Log->push_back(std::string(Name) + " " + Data.String);
    Data.String = "changed by " + std::string(Name);
  }
};

// [SECTION] Hub

TEST(Hub, FiresFirstThenSecondOutputEachWithItsOwnCopyWhateverTheIndex) {
  TDeliveryScope Delivery(true);
  std::vector<std::string> Log;
  TChangingSink First{&Log, "1"}, Second{&Log, "2"};
  THub Hub;
  Hub.onEvent1 = elements::MakeLink<&TChangingSink::Take>(&First, 0);
  Hub.onEvent2 = elements::MakeLink<&TChangingSink::Take>(&Second, 1);
  // Indexes 0, 1 and 7 all give the same result, so the arriving index does not choose an output.
  for (const uint16_t Index : {0, 1, 7}) {
    Log.clear();
    TData Value = TData::FromString("dc");
    Hub.doEvent(Value, Index);
    // The second entry reads "2 dc", not "2 changed by 1", so each output got its own copy; the
    // next line shows the caller's value is untouched too.
    EXPECT_EQ(Log, (std::vector<std::string>{"1 dc", "2 dc"})) << "index " << Index;
    EXPECT_EQ(Value.String, "dc");
  }
}

TEST(Hub, SkipsAnUnlinkedOutput) {
  TDeliveryScope Delivery(true);
  for (const bool FirstLinked : {false, true}) {
    TEventSink Sink;
    THub Hub;
    (FirstLinked ? Hub.onEvent1 : Hub.onEvent2) = Sink.Link(3);
    TData Value = TData::FromInteger(47);
    Hub.doEvent(Value, 0);
    EXPECT_EQ(Sink.Calls, 1);
    EXPECT_EQ(Sink.Last.Integer, 47);
    EXPECT_EQ(Sink.LastIndex, 3);
  }
}

// [SECTION] Math

TEST(Math, TakesEachOperandFromItsPointItsDefaultOrTheArrivingValue) {
  TDeliveryScope Delivery(true);
  // An operand default of 0 means the arriving value is used, as in "both arriving", where 21 + 21
  // = 42. ResultType 1 gives a real and 0 gives an integer rounded with halves away from zero:
  // 0.55 gives 1, 6.5 gives 7 and -2.5 gives -3. Division by zero yields 0.
  const struct {
    const char* Name;
    uint8_t Operation;
    double Op1Default, Op2Default;
    TData Arrived;
    uint8_t ResultType;
    TDataKind Kind;
    double Expected;
  } Cases[] = {
      // The zoom track bar's path: position × 0.01 as a real.
      {"zoom", moMultiply, 0, 0.01, TData::FromInteger(55), 1, dkReal, 55 * 0.01},
      {"zoom rounded", moMultiply, 0, 0.01, TData::FromInteger(55), 0, dkInteger, 1},
      {"both arriving", moAdd, 0, 0, TData::FromInteger(21), 1, dkReal, 42},
      {"half up", moAdd, 2.5, 0, TData::FromInteger(4), 0, dkInteger, 7},
      {"half down", moSubtract, 0, 3.5, TData::FromInteger(1), 0, dkInteger, -3},
      {"string arriving", moMultiply, 0, 2, TData::FromString("2.25"), 1, dkReal, 4.5},
      {"divide", moDivide, 7, 2, TData(), 1, dkReal, 3.5},
      {"divide by zero", moDivide, 0, 0, TData::FromInteger(0), 1, dkReal, 0},
      {"divide by zero rounded", moDivide, 5, 0, TData(), 0, dkInteger, 0},
      {"empty arriving", moAdd, 0, 0, TData(), 1, dkReal, 0},
  };
  // Three is the string "3", which is read as a number. None is empty, and as a linked point it
  // counts as 0 rather than falling back to a default or the arrival.
  const TData Three = TData::FromString("3"), Four = TData::FromInteger(4), None;
  const struct {
    const char* Name;
    const TData* Op1Source;
    const TData* Op2Source;
    double Expected;
  } Linked[] = {
      // A linked point wins over a non-zero default and over the arriving value.
      {"both linked", &Three, &Four, 12},
      {"first linked", &Three, nullptr, 3 * 10.0},
      {"second linked", nullptr, &Four, 100 * 4.0},
      {"linked empty", &None, nullptr, 0},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TMath Math;
    TEventSink Sink;
    Math.onResult = Sink.Link();
    Math.Operation = Case.Operation;
    Math.Op1Default = Case.Op1Default;
    Math.Op2Default = Case.Op2Default;
    Math.ResultType = Case.ResultType;
    TData Arrived = Case.Arrived;
    Math.doOperation(Arrived, 0);
    ASSERT_EQ(Sink.Calls, 1);
    EXPECT_EQ(Sink.Last.Kind, Case.Kind);
    EXPECT_EQ(Sink.Last.ToReal(), Case.Expected);
    EXPECT_EQ(Math.Result.Kind, Case.Kind);
    EXPECT_EQ(Math.Result.ToReal(), Case.Expected);
  }
  for (const auto& Case : Linked) {
    SCOPED_TRACE(Case.Name);
    TValueSource Source1, Source2;
    TMath Math;
    TEventSink Sink;
    Math.onResult = Sink.Link();
    Math.Operation = moMultiply;
    Math.Op1Default = 100;
    Math.Op2Default = 10;
    Math.ResultType = 1;
    // The comma operator keeps both assignments under the if, so an unlinked point leaves Op1
    // untouched.
    if (Case.Op1Source) Source1.Value = *Case.Op1Source, Math.Op1 = Source1.Link();
    if (Case.Op2Source) Source2.Value = *Case.Op2Source, Math.Op2 = Source2.Link();
    TData Arrived = TData::FromInteger(9);
    Math.doOperation(Arrived, 0);
    // Each linked point is read exactly once per operation and never when unlinked; for example,
    // "first linked" gives 3 × 10 and ignores the arriving 9.
    EXPECT_EQ(Source1.Reads, Case.Op1Source ? 1 : 0);
    EXPECT_EQ(Source2.Reads, Case.Op2Source ? 1 : 0);
    EXPECT_EQ(Sink.Last.Kind, dkReal);
    EXPECT_EQ(Sink.Last.Real, Case.Expected);
  }
}

// The changer overwrites String in the data it receives, yet the stored Result stays a real 6 with
// an empty String, so onResult was fired with a copy.
TEST(Math, AReceiverChangingTheResultLeavesTheStoredResultAlone) {
  TDeliveryScope Delivery(true);
  std::vector<std::string> Log;
  TChangingSink Changer{&Log, "r"};
  TMath Math;
  Math.onResult = elements::MakeLink<&TChangingSink::Take>(&Changer, 0);
  Math.ResultType = 1;
  TData Arrived = TData::FromInteger(3);
  Math.doOperation(Arrived, 0);
  ASSERT_EQ(Log.size(), 1u);
  EXPECT_EQ(Math.Result.Kind, dkReal);
  EXPECT_EQ(Math.Result.Real, 6.0);
  EXPECT_TRUE(Math.Result.String.empty());
}

// [SECTION] If/else

TEST(IfElse, ComparesItsOperandsAndFiresTheArrivingValue) {
  // The arriving value is fired unchanged to onTrue or onFalse, never an operand. A linked Op1
  // beats its default, an empty default takes the arrival, and " 1 " compares equal to the integer
  // 1.
  TDeliveryScope Delivery(true);
  const TData One = TData::FromInteger(1), Zero = TData::FromInteger(0);
  const struct {
    const char* Name;
    const TData* Op1Source;  // linked data point when not null
    TData Op1Default;
    TData Op2Default;
    TData Arrived;
    bool Expected;
  } Cases[] = {
      // The image-form test: the check box state against the integer 1.
      {"checked", &One, TData(), One, TData::FromInteger(1234), true},
      {"unchecked", &Zero, TData(), One, TData::FromInteger(1234), false},
      {"point wins over default", &Zero, One, One, One, false},
      {"real equal to integer", nullptr, TData::FromReal(1.0), One, TData(), true},
      {"numeric string", nullptr, TData::FromString(" 1 "), One, TData(), true},
      {"equal strings", nullptr, TData::FromString("abc"), TData::FromString("abc"), TData(), true},
      {"different strings", nullptr, TData::FromString("abc"), TData::FromString("abd"), TData(), false},
      {"first from arrival", nullptr, TData(), One, One, true},
      {"second from arrival", nullptr, TData::FromInteger(5), TData(), TData::FromInteger(5), true},
      {"second from arrival differs", nullptr, TData::FromInteger(5), TData(), TData::FromInteger(6), false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TValueSource Source;
    TIfElse IfElse;
    TEventSink True, False;
    IfElse.onTrue = True.Link();
    IfElse.onFalse = False.Link();
    IfElse.Op1Default = Case.Op1Default;
    IfElse.Op2Default = Case.Op2Default;
    // The comma operator keeps both assignments under the if; without a source, Op1 stays
    // unlinked.
    if (Case.Op1Source) Source.Value = *Case.Op1Source, IfElse.Op1 = Source.Link();
    TData Arrived = Case.Arrived;
    IfElse.doCompare(Arrived, 0);
    EXPECT_EQ(True.Calls, Case.Expected ? 1 : 0);
    EXPECT_EQ(False.Calls, Case.Expected ? 0 : 1);
    // The fired value is checked against the arrival by kind and text, for example the integer
    // 1234 in the "checked" case.
    const TData& Fired = Case.Expected ? True.Last : False.Last;
    EXPECT_EQ(Fired.Kind, Case.Arrived.Kind);
    EXPECT_EQ(Fired.ToText(), Case.Arrived.ToText());
  }
}

TEST(IfElse, CompareDataOrdersByKindForEachComparison) {
  const struct {
    TData Left, Right;
    int Sign;  // -1 left smaller, 0 equal, 1 left greater
  } Pairs[] = {
      {TData::FromInteger(2), TData::FromInteger(3), -1},
      {TData::FromInteger(3), TData::FromInteger(3), 0},
      {TData::FromReal(2.5), TData::FromInteger(2), 1},
      {TData::FromString("10"), TData::FromString("9"), -1},  // strings compare as text
      {TData::FromString("10"), TData::FromInteger(9), 1},    // a string against a number: its value
      {TData::FromString("b"), TData::FromString("a"), 1},
      {TData(), TData::FromInteger(0), 0},
  };
  const struct {
    uint8_t Compare;
    bool Less, Equal, Greater;
  } Compares[] = {
      {ckEqual, false, true, false},        {ckNotEqual, true, false, true},
      {ckGreater, false, false, true},      {ckLess, true, false, false},
      {ckGreaterOrEqual, false, true, true}, {ckLessOrEqual, true, true, false},
  };
  for (const auto& Pair : Pairs) {
    for (const auto& C : Compares) {
      SCOPED_TRACE(testing::Message() << Pair.Left.ToText() << " vs " << Pair.Right.ToText() << " compare "
                                      << int(C.Compare));
      // Picks the column for the pair's sign; for example, Sign -1 with ckLessOrEqual expects
      // true.
      const bool Expected = Pair.Sign < 0 ? C.Less : (Pair.Sign == 0 ? C.Equal : C.Greater);
      EXPECT_EQ(CompareData(Pair.Left, Pair.Right, C.Compare), Expected);
    }
  }
}

}  // namespace
