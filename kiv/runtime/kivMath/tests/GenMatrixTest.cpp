#include "kivMath/GenMatrix.h"

#include "kivSys/Alloc.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>

namespace kiv
{
namespace
{
GenMatrix Make(uint32 rows, uint32 cols, std::initializer_list<float> values)
{
    GenMatrix m(rows, cols);
    auto it = values.begin();
    for (uint32 r = 0; r < rows; ++r)
        for (uint32 c = 0; c < cols; ++c)
            m.Element(r, c) = *it++;
    return m;
}

::testing::AssertionResult Near(const GenMatrix& expected, const GenMatrix& actual, float tol)
{
    if (expected.Rows() != actual.Rows() || expected.Cols() != actual.Cols())
        return ::testing::AssertionFailure() << "size " << actual.Rows() << "x" << actual.Cols();
    for (uint32 r = 0; r < expected.Rows(); ++r)
        for (uint32 c = 0; c < expected.Cols(); ++c)
            if (!(std::fabs(expected.Get(r, c) - actual.Get(r, c)) <= tol))
                return ::testing::AssertionFailure() << "(" << r << "," << c << "): " << actual.Get(r, c)
                                                     << " expected " << expected.Get(r, c);
    return ::testing::AssertionSuccess();
}

TEST(GenMatrix, ConstructionCopiesAndTheTag)
{
    const GenMatrix m(2, 3);
    EXPECT_TRUE(Near(Make(2, 3, {1, 0, 0, 0, 1, 0}), m, 0.0f));
    GenMatrix copy(m);
    copy.Element(0, 2) = 5.0f;
    EXPECT_EQ(0.0f, m.Get(0, 2)); // deep copy
    GenMatrix assigned(1, 1);
    assigned = copy;
    EXPECT_EQ(5.0f, assigned.Get(0, 2));
    assigned.Resize(3, 2);
    EXPECT_TRUE(Near(Make(3, 2, {1, 0, 0, 1, 0, 0}), assigned, 0.0f));
    EXPECT_EQ(std::string("kivMath/GENERICMATRIX"), Alloc::GetMemTagName(GenMatrix::GetMemTag()));
}

#if KIV_DEVELOPMENT
TEST(GenMatrix, SizeAndIndexErrorsAreReportedAndHarmless)
{
    kiv::test::ScopedAssertRecorder asserts;
    GenMatrix empty(0, 3);
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(asserts.Contains("rows > 0 && cols > 0"));
    GenMatrix m(2, 2);
    EXPECT_EQ(0.0f, m.Get(2, 0));
    m.Element(-1, 0) = 3.0f;
    EXPECT_TRUE(asserts.Contains("row >= 0 && col >= 0 && row < (int)mRows && col < (int)mCols"));
    GenMatrix other(3, 2);
    m.Add(other);
    EXPECT_TRUE(asserts.Contains("mCols == other.mCols && mRows == other.mRows"));
    GenMatrix::Multiply(m, GenMatrix(3, 3));
    EXPECT_TRUE(asserts.Contains("m1.mCols == m2.mRows"));
    GenMatrix wide(2, 3);
    wide.Invert();
    EXPECT_TRUE(asserts.Contains("mRows == mCols"));
    EXPECT_TRUE(Near(GenMatrix(2, 3), wide, 0.0f));
}
#endif

TEST(GenMatrix, ProductsTransposeAddAndScale)
{
    const GenMatrix a = Make(2, 3, {1, 2, 3, 4, 5, 6});
    const GenMatrix b = Make(3, 2, {7, 8, 9, 10, 11, 12});
    EXPECT_TRUE(Near(Make(2, 2, {58, 64, 139, 154}), GenMatrix::Multiply(a, b), 0.0f));
    GenMatrix out(3, 3);
    GenMatrix::Multiply(out, b, a);
    EXPECT_TRUE(Near(Make(3, 3, {39, 54, 69, 49, 68, 87, 59, 82, 105}), out, 0.0f));
    GenMatrix inPlace = a;
    inPlace.Multiply(b);
    EXPECT_TRUE(Near(Make(2, 2, {58, 64, 139, 154}), inPlace, 0.0f));

    // Long inner dimension: the four-at-a-time loop and its tail.
    GenMatrix row(1, 7), col(7, 1);
    for (int k = 0; k < 7; ++k)
    {
        row.Element(0, k) = (float)(k + 1);
        col.Element(k, 0) = 1.0f;
    }
    EXPECT_EQ(28.0f, GenMatrix::Multiply(row, col).Get(0, 0));

    GenMatrix t = a;
    t.Transpose();
    EXPECT_TRUE(Near(Make(3, 2, {1, 4, 2, 5, 3, 6}), t, 0.0f));
    EXPECT_TRUE(Near(Make(2, 3, {2, 4, 6, 8, 10, 12}), GenMatrix::Add(a, a), 0.0f));
    EXPECT_TRUE(Near(Make(2, 3, {0.5f, 1, 1.5f, 2, 2.5f, 3}), GenMatrix::Scale(a, 0.5f), 0.0f));
}

TEST(GenMatrix, InversionAgainstKnownSolutions)
{
    struct Case
    {
        const char* name;
        uint32 n;
        std::initializer_list<float> m, inverse;
    } kCases[] = {
        {"swap needs a pivot", 2, {0, 1, 1, 0}, {0, 1, 1, 0}},
        {"diagonal", 3, {2, 0, 0, 0, 4, 0, 0, 0, 0.5f}, {0.5f, 0, 0, 0, 0.25f, 0, 0, 0, 2}},
        {"general 3x3", 3, {2, -1, 0, -1, 2, -1, 0, -1, 2}, {0.75f, 0.5f, 0.25f, 0.5f, 1, 0.5f, 0.25f, 0.5f, 0.75f}},
        {"general 2x2", 2, {4, 7, 2, 6}, {0.6f, -0.7f, -0.2f, 0.4f}},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        GenMatrix m = Make(c.n, c.n, c.m);
        m.Invert();
        EXPECT_TRUE(Near(Make(c.n, c.n, c.inverse), m, 1e-5f));
    }
}

TEST(GenMatrix, SingularInputWarnsAndStillReturnsAMatrix)
{
    kiv::test::ScopedTraceCapture trace;
    GenMatrix m = Make(3, 3, {1, 0, 2, 3, 0, 4, 5, 0, 6}); // column 1 is zero
    m.Invert();
    EXPECT_NE(std::string::npos, trace.Text().find("LUPDecomposition: Singular matrix warning at column 1."));
    EXPECT_EQ(3u, m.Rows());
    for (uint32 r = 0; r < 3; ++r)
        for (uint32 c = 0; c < 3; ++c)
            EXPECT_TRUE(std::isfinite(m.Get(r, c)));
}

TEST(GenMatrix, DecompositionReassemblesThePermutedMatrix)
{
    const GenMatrix a = Make(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 10});
    GenMatrix lu = a;
    uint32 perm[3];
    ASSERT_TRUE(lu.LUPDecomposition(perm));
    EXPECT_EQ(2u, perm[0]); // largest first pivot is row 2
    for (uint32 r = 0; r < 3; ++r)
        for (uint32 c = 0; c < 3; ++c)
        {
            float sum = 0.0f;
            for (uint32 k = 0; k < 3; ++k)
            {
                const float l = (k < r) ? lu.Get(r, k) : (k == r ? 1.0f : 0.0f);
                const float u = (k <= c) ? lu.Get(k, c) : 0.0f;
                sum += l * u;
            }
            EXPECT_NEAR(a.Get(perm[r], c), sum, 1e-5f) << r << "," << c;
        }
}

TEST(GenMatrix, PseudoInverseAndLeastSquares)
{
    // Damping 0 on an invertible square matrix: the inverse.
    const GenMatrix sq = Make(2, 2, {4, 7, 2, 6});
    GenMatrix pinv = sq, inv = sq;
    pinv.DampedPseudoInverse(0.0f);
    inv.Invert();
    EXPECT_TRUE(Near(inv, pinv, 1e-4f));

    // A tall system: the line y = 1 + 2x through three exact points.
    const GenMatrix a = Make(3, 2, {1, 0, 1, 1, 1, 2});
    const float b[3] = {1, 3, 5};
    float x[2] = {0, 0};
    GenMatrix::SolveLeastSquares(a, b, x);
    EXPECT_NEAR(1.0f, x[0], 1e-4f);
    EXPECT_NEAR(2.0f, x[1], 1e-4f);

    // Damping shrinks the solution and keeps a rank-deficient system finite.
    GenMatrix damped = Make(2, 2, {1, 1, 1, 1});
    damped.DampedPseudoInverse(0.1f);
    EXPECT_EQ(2u, damped.Rows());
    for (uint32 r = 0; r < 2; ++r)
        for (uint32 c = 0; c < 2; ++c)
            EXPECT_NEAR(1.0f / 4.01f, damped.Get(r, c), 1e-3f); // (A^T A + 0.01 I)^-1 A^T
}
} // namespace
} // namespace kiv
