// Three-vectors and 3×3 matrices for the motion sensors and their fusion: plain structs and the handful of
// operations the readers and the filter use. Matrices are rows: (m * v)[i] = row i · v.
#pragma once

#include <array>
#include <cmath>
#include <optional>

namespace coremotion {

struct Vector3 {
    double x = 0, y = 0, z = 0;
    friend constexpr bool operator==(const Vector3&, const Vector3&) = default;
};

using Matrix3 = std::array<std::array<double, 3>, 3>;
inline constexpr Matrix3 kIdentity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

constexpr Vector3 operator+(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr Vector3 operator-(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr Vector3 operator*(const Vector3& v, double k) { return {v.x * k, v.y * k, v.z * k}; }
constexpr Vector3 operator*(double k, const Vector3& v) { return v * k; }

constexpr double dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vector3 cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double norm(const Vector3& v) { return std::sqrt(dot(v, v)); }
// The direction of v; nothing for a zero, tiny or non-finite vector.
inline std::optional<Vector3> unit(const Vector3& v) {
    const double n = norm(v);
    if (!(n > 1e-12) || !std::isfinite(n)) return std::nullopt;
    return v * (1 / n);
}

constexpr Vector3 row(const Matrix3& m, int i) { return {m[i][0], m[i][1], m[i][2]}; }
constexpr Vector3 operator*(const Matrix3& m, const Vector3& v) {
    return {dot(row(m, 0), v), dot(row(m, 1), v), dot(row(m, 2), v)};
}
constexpr Matrix3 transposed(const Matrix3& m) {
    return {{{m[0][0], m[1][0], m[2][0]}, {m[0][1], m[1][1], m[2][1]}, {m[0][2], m[1][2], m[2][2]}}};
}
constexpr Matrix3 operator*(const Matrix3& a, const Matrix3& b) {
    Matrix3 p{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) p[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return p;
}
// The matrix whose rows are a, b and c.
constexpr Matrix3 rows(const Vector3& a, const Vector3& b, const Vector3& c) {
    return {{{a.x, a.y, a.z}, {b.x, b.y, b.z}, {c.x, c.y, c.z}}};
}

} // namespace coremotion
