// The motion sensors' vector and matrix operations, against values worked out by hand.
#include "coremotion/Vector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace coremotion {
void PrintTo(const Vector3& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ", " << v.z << ")"; }
} // namespace coremotion

namespace {

// The matrix is a standard array, so its operators are found by name, not by argument.
using namespace coremotion;

// A quarter turn about z: x goes to y, y to -x.
constexpr Matrix3 kQuarterTurnZ{{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
// The kernel's mount matrix of a sensor mounted upside down and turned (a real one, from a phone's device tree).
constexpr Matrix3 kMount{{{0, 1, 0}, {-1, 0, 0}, {0, 0, -1}}};

TEST(Vector3Test, VectorOperations) {
    struct Case {
        const char* name;
        Vector3 result, expected;
    };
    const Vector3 a{1, 2, 3}, b{-4, 0.5, 2};
    const Case cases[] = {
        {"sum", a + b, {-3, 2.5, 5}},
        {"difference", a - b, {5, 1.5, 1}},
        {"scaled on the right", a * 2.0, {2, 4, 6}},
        {"scaled on the left", -0.5 * a, {-0.5, -1, -1.5}},
        {"x cross y is z", cross({1, 0, 0}, {0, 1, 0}), {0, 0, 1}},
        {"y cross x is -z", cross({0, 1, 0}, {1, 0, 0}), {0, 0, -1}},
        {"cross of a and b", cross(a, b), {2.5, -14, 8.5}},
        {"cross with itself", cross(a, a), {0, 0, 0}},
        {"unit of (0, -2, 0)", *unit({0, -2, 0}), {0, -1, 0}},
        {"matrix times vector", kQuarterTurnZ * Vector3{1, 0, 0}, {0, 1, 0}},
        {"mount matrix", kMount * Vector3{1, 2, 3}, {2, -1, -3}},
        {"transposed undoes a rotation", transposed(kQuarterTurnZ) * (kQuarterTurnZ * a), a},
        {"identity", coremotion::kIdentity * b, b},
        {"a matrix's row", coremotion::row(kMount, 1), {-1, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
}

TEST(Vector3Test, LengthsAndDirections) {
    EXPECT_EQ(dot(Vector3{1, 2, 3}, Vector3{-4, 0.5, 2}), 3);
    EXPECT_DOUBLE_EQ(coremotion::norm({2, -3, 6}), 7);
    struct Case {
        const char* name;
        Vector3 v;
    };
    const Case noDirection[] = {
        {"zero", {0, 0, 0}},
        {"below the noise floor", {1e-13, 0, 0}},
        {"not a number", {NAN, 1, 0}},
        {"infinite", {INFINITY, 0, 0}},
    };
    for (const auto& c : noDirection) EXPECT_FALSE(coremotion::unit(c.v)) << c.name;
}

TEST(Vector3Test, MatrixProductsAndRows) {
    // Two quarter turns are a half turn; a matrix built from rows reads them back.
    constexpr Matrix3 halfTurn{{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};
    EXPECT_EQ(kQuarterTurnZ * kQuarterTurnZ, halfTurn);
    EXPECT_EQ(kQuarterTurnZ * transposed(kQuarterTurnZ), coremotion::kIdentity);
    EXPECT_EQ(coremotion::rows({0, 1, 0}, {-1, 0, 0}, {0, 0, -1}), kMount);
    static_assert(coremotion::kIdentity * Vector3{1, 2, 3} == Vector3{1, 2, 3});
}

} // namespace
