#include "kivMath/Matrix.h"
#include "kivMath/VectorConstants.h"
#include "kivSys/Alloc.h"

#include "MathTestHelpers.h"
#include "testsupport/AssertRecorder.h"

#include <limits>

namespace kiv
{
namespace
{
using kiv::test::MatNear;
using kiv::test::VecNear;

Matrix RandomAffine(kiv::test::TestRng& rng)
{
    Matrix m;
    m.BuildRotationXYZ(rng.NextVector(-3.0f, 3.0f));
    m.ScaleRows3x3(rng.NextVector(0.5f, 2.0f));
    m.SetTranslation(rng.NextVector(-10.0f, 10.0f));
    return m;
}

TEST(Matrix, LayoutAndElementAccess)
{
    static_assert(sizeof(Matrix) == 64, "four rows");
    Matrix m;
    EXPECT_TRUE(m.IsIdentity());
    EXPECT_EQ(g_identityMatrix, m);
    m(2, 3) = 5.0f;
    EXPECT_EQ(5.0f, m.GetRow(2).w);
    EXPECT_EQ(5.0f, m.Get(2, 3));
    EXPECT_EQ(&m.Row(1).x + 4, &m.Row(2).x); // rows are consecutive
#if KIV_DEVELOPMENT
    kiv::test::ScopedAssertRecorder asserts;
    m.Get(4, 0);
    m.Get(0, -1);
    EXPECT_TRUE(asserts.Contains("row >= 0 && row <= 3"));
    EXPECT_TRUE(asserts.Contains("col >= 0 && col <= 3"));
#endif
}

TEST(Matrix, SimdMultiplyAgreesWithTheScalarProduct)
{
    kiv::test::TestRng rng(11);
    for (int i = 0; i < 50; ++i)
    {
        Matrix a, b;
        for (int r = 0; r < 4; ++r)
        {
            a.Row(r) = rng.NextVector(-5.0f, 5.0f, rng.Next(-5.0f, 5.0f));
            b.Row(r) = rng.NextVector(-5.0f, 5.0f, rng.Next(-5.0f, 5.0f));
        }
        Matrix out;
        MatrixMultiply(out, a, b);
        EXPECT_TRUE(MatNear(kiv::test::ScalarMultiply(a, b), out, 1e-4f));
        // Aliasing either operand gives the same product.
        Matrix aliasA = a, aliasB = b;
        MatrixMultiply(aliasA, aliasA, b);
        MatrixMultiply(aliasB, a, aliasB);
        EXPECT_EQ(out, aliasA);
        EXPECT_EQ(out, aliasB);
    }
}

TEST(Matrix, ProductAppliesTheRightOperandFirst)
{
    Matrix t, r, m;
    t.BuildTranslation(Vector3(10, 20, 30));
    r.BuildRotationXYZ(Vector3(0, 0, kHalfPi));
    MatrixMultiply(m, t, r); // r first, then t
    const Vector3 p = m.TransformPoint(Vector3(1, 0, 0, 1));
    EXPECT_TRUE(VecNear(Vector3(10, 21, 30, 1), p, 1e-5f));
    EXPECT_TRUE(VecNear(r.TransformPoint(Vector3(1, 0, 0)) + Vector3(10, 20, 30), p, 1e-5f, 3));

    Matrix m3;
    MatrixMultiply3x3(m3, t, r);
    EXPECT_TRUE(MatNear(r, m3, 0.0f));
}

TEST(Matrix, AxisRotationsPostMultiplyEveryRow)
{
    struct Case
    {
        const char* name;
        void (Matrix::*rotate)(float);
        Vector3 (Vector3::*rotateVector)(float) const;
    } kCases[] = {
        {"X", &Matrix::RotateX, &Vector3::RotateAboutX},
        {"Y", &Matrix::RotateY, &Vector3::RotateAboutY},
        {"Z", &Matrix::RotateZ, &Vector3::RotateAboutZ},
    };
    kiv::test::TestRng rng(3);
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const Matrix m = RandomAffine(rng);
        Matrix rotated = m;
        (rotated.*c.rotate)(0.7f);
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(VecNear((m.GetRow(i).*c.rotateVector)(0.7f), rotated.GetRow(i), 1e-5f));
    }
}

TEST(Matrix, EulerBuildersMatchTheirClosedFormulas)
{
    Matrix zero;
    zero.BuildRotationXYZ(Vector3());
    EXPECT_TRUE(zero.IsIdentity());
    zero.BuildRotationZYX(Vector3());
    EXPECT_TRUE(zero.IsIdentity()); // exact: no trigonometric error

    const Vector3 a(0.3f, -1.1f, 2.5f);
    const float cx = std::cos(a.x), sx = std::sin(a.x), cy = std::cos(a.y), sy = std::sin(a.y), cz = std::cos(a.z),
                sz = std::sin(a.z);
    Matrix zyx;
    zyx.BuildRotationZYX(a);
    const Matrix expected(Vector3(cz * cy, sz * cx + cz * sy * sx, sz * sx - cz * sy * cx, 0),
                          Vector3(-sz * cy, cz * cx - sz * sy * sx, cz * sx + sz * sy * cx, 0),
                          Vector3(sy, -cy * sx, cy * cx, 0), Vector3(0, 0, 0, 1));
    EXPECT_TRUE(MatNear(expected, zyx, 1e-6f));

    // Static order: X first, then Y, then Z.
    Matrix xyz, rx, ry, rz, t;
    xyz.BuildRotationXYZ(a);
    rx.BuildRotationXYZ(Vector3(a.x, 0, 0));
    ry.BuildRotationXYZ(Vector3(0, a.y, 0));
    rz.BuildRotationXYZ(Vector3(0, 0, a.z));
    MatrixMultiply(t, ry, rx);
    MatrixMultiply(t, rz, t);
    EXPECT_TRUE(MatNear(t, xyz, 1e-6f));
    EXPECT_NEAR(1.0f, xyz.Determinant3x3(), 1e-5f);
}

TEST(Matrix, ScaleForms)
{
    const Vector3 s(2, 3, 4);
    Matrix m;
    m.BuildScale(s);
    EXPECT_EQ(Matrix(Vector3(2, 0, 0, 0), Vector3(0, 3, 0, 0), Vector3(0, 0, 4, 0), Vector3(0, 0, 0, 1)), m);

    Matrix a(Vector3(1, 1, 1, 1), Vector3(1, 1, 1, 1), Vector3(1, 1, 1, 1), Vector3(1, 1, 1, 1));
    Matrix post;
    a.PostScale(s, post);
    EXPECT_EQ(Vector3(2, 3, 4, 1), post.GetRow(3)); // columns scale, w lanes untouched
    Matrix rows = a;
    rows.ScaleRows(s);
    EXPECT_EQ(Vector3(3, 3, 3, 3), rows.GetRow(1));
    EXPECT_EQ(Vector3(1, 1, 1, 1), rows.GetRow(3));
    rows = a;
    rows.ScaleRows3x3(s);
    EXPECT_EQ(Vector3(4, 4, 4, 1), rows.GetRow(2));

    Matrix scaled, sum;
    MatrixScale(scaled, 0.5f, a);
    MatrixAdd(sum, scaled, scaled);
    EXPECT_EQ(a, sum);
    MatrixSubtract(sum, sum, a);
    EXPECT_EQ(Vector3(), sum.GetRow(0));
}

TEST(Matrix, InversesAgreeWithEachOtherAndUndoTheMatrix)
{
    kiv::test::TestRng rng(5);
    for (int i = 0; i < 40; ++i)
    {
        Matrix m;
        for (int r = 0; r < 4; ++r)
            m.Row(r) = rng.NextVector(-3.0f, 3.0f, rng.Next(-3.0f, 3.0f));
        if (std::fabs(m.Determinant4x4()) < 0.5f)
            continue;
        Matrix inv, invSimd, product;
        MatrixInverse(inv, m);
        MatrixInverseSimd(invSimd, m);
        EXPECT_TRUE(MatNear(inv, invSimd, 1e-3f));
        MatrixMultiply(product, m, inv);
        EXPECT_TRUE(product.IsFinite());
        EXPECT_TRUE(MatNear(g_identityMatrix, product, 1e-3f));
    }

    // Rigid transforms: the orthonormal inverse equals the general one.
    for (int i = 0; i < 10; ++i)
    {
        Matrix m, rigid, general, affine;
        m.SetFromEulerAndTranslation(rng.NextVector(-3.0f, 3.0f), rng.NextVector(-50.0f, 50.0f));
        m.InvertOrthonormal(rigid);
        MatrixInverse(general, m);
        m.AffineInverse(affine);
        EXPECT_TRUE(MatNear(general, rigid, 1e-4f));
        EXPECT_TRUE(MatNear(general, affine, 1e-4f));
    }

    // Singular: non-finite elements, detected with IsFinite.
    Matrix singular(Vector3(1, 2, 3, 0), Vector3(2, 4, 6, 0), Vector3(0, 0, 1, 0), Vector3(0, 0, 0, 1));
    EXPECT_EQ(0.0f, singular.Determinant4x4());
    Matrix inv;
    MatrixInverse(inv, singular);
    EXPECT_FALSE(inv.IsFinite());
    MatrixInverseSimd(inv, singular);
    EXPECT_FALSE(inv.IsFinite());
}

TEST(Matrix, DeterminantsAndTransposes)
{
    const Matrix m(Vector3(2, 0, 0, 1), Vector3(0, 3, 0, 2), Vector3(1, 0, 4, 3), Vector3(5, 6, 7, 1));
    EXPECT_EQ(24.0f, m.Determinant3x3());
    // Against the scalar product of the matrix with its own adjugate.
    Matrix inv;
    MatrixInverse(inv, m);
    EXPECT_NEAR(1.0f / m.Determinant4x4(), inv.Determinant4x4(), 1e-5f);

    Matrix t, t3;
    m.Transpose(t);
    m.Transpose3x3(t3);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(m(c, r), t(r, c));
    EXPECT_EQ(Vector3(2, 0, 1, 0), t3.GetRow(0));
    EXPECT_EQ(Vector3(0, 0, 0, 1), t3.GetRow(3));
}

TEST(Matrix, IdentityTestsAndFiniteness)
{
    struct Case
    {
        int row, col;
        float value;
        bool near;
    } kCases[] = {
        {0, 0, 1.0f + 6e-5f, true},
        {0, 0, 1.0f + 7e-5f, false},
        {3, 3, 1.0f - 6e-5f, true},
        {1, 2, 6e-5f, true},
        {1, 2, -7e-5f, false},
        {3, 0, std::numeric_limits<float>::quiet_NaN(), false},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.col << " = " << c.value);
        Matrix m;
        m(c.row, c.col) = c.value;
        EXPECT_EQ(c.near, m.IsNearIdentity());
        EXPECT_FALSE(m.IsIdentity());
    }
    Matrix inf;
    inf(2, 1) = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(inf.IsFinite());
    EXPECT_TRUE(g_identityMatrix.IsFinite());
}

TEST(Matrix, PerspectiveMapsNearAndFarToDepthZeroAndOne)
{
    Matrix p;
    p.BuildPerspective(kHalfPi, 2.0f, 1.0f, 100.0f);
    EXPECT_EQ(0.0f, p(3, 3));
    EXPECT_EQ(-1.0f, p(2, 3));
    const Vector3 nearPt = p.Transform4(Vector3(0, 0, -1, 1));
    const Vector3 farPt = p.Transform4(Vector3(0, 0, -100, 1));
    EXPECT_NEAR(0.0f, nearPt.z / nearPt.w, 1e-6f);
    EXPECT_NEAR(1.0f, farPt.z / farPt.w, 1e-6f);
    // The top edge of the view at the near plane maps to y = 1; aspect 2 halves x.
    const Vector3 corner = p.Transform4(Vector3(2, 1, -1, 1));
    EXPECT_NEAR(1.0f, corner.x / corner.w, 1e-6f);
    EXPECT_NEAR(1.0f, corner.y / corner.w, 1e-6f);
}

TEST(Matrix, TransformsAndSetters)
{
    Matrix m;
    m.SetAxesAndTranslation(Vector3(0, 1, 0, 9), Vector3(-1, 0, 0, 9), Vector3(0, 0, 1, 9), Vector3(1, 2, 3, 9));
    EXPECT_EQ(Vector3(0, 1, 0, 0), m.GetRow(0));
    EXPECT_EQ(Vector3(1, 2, 3, 1), m.GetTranslation());
    EXPECT_EQ(Vector3(-1, 3, 6, 1), m.TransformPoint(Vector3(1, 2, 3)));
    EXPECT_EQ(Vector3(-2, 1, 3, 0), m.TransformVector(Vector3(1, 2, 3, 1)));
    EXPECT_EQ(Vector3(-1, 3, 6, 1), m.Transform4(Vector3(1, 2, 3, 1)));
}
} // namespace
} // namespace kiv

namespace kiv
{
namespace
{
// Rows load as aligned SIMD registers: every way of making a matrix on the heap
// must give 16-byte alignment.
TEST(Matrix, HeapStorageIsSixteenByteAligned)
{
    for (int i = 0; i < 8; ++i)
    {
        Matrix* m = KIV_NEW(Matrix, kMemTagMisc);
        ASSERT_NE(nullptr, m);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(m) & 15u);
        EXPECT_TRUE(m->IsIdentity());
        KIV_DELETE(m);
        Vector3* v = new Vector3[3];
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(v) & 15u);
        delete[] v;
    }
}
} // namespace
} // namespace kiv
