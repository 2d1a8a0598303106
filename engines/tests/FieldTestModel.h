#pragma once
// A small, deliberately plain model of the procedural fields, written apart
// from the engine code: 64-bit modular arithmetic for the generator, vectors
// for the tables, and the noise formula spelled out corner by corner. Tests
// compare the engine against it.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace fieldmodel {

/// Minimal-standard generator: state = 16807 * state mod (2^31 - 1).
struct Generator {
    int64_t state;
    explicit Generator(int32_t seed)
    {
        int64_t s = static_cast<int64_t>(seed) % 2147483646;
        if (s < 0)
            s += 2147483646;
        state = (16807 * (s + 1)) % 2147483647;
    }
    int64_t Next()
    {
        state = (state * 16807) % 2147483647;
        return state;
    }
    int NextInt(int n) { return static_cast<int>(Next() % n); }
    double NextDouble() { return static_cast<double>(Next()) / 2147483647.0; }
};

inline int Wrap(int a, int b) { return ((a % b) + b) % b; }

struct Tables {
    std::vector<int> permutation;
    std::vector<int> hash;
    Tables(int32_t seed, int modulus) : permutation(4096), hash(4096)
    {
        for (int i = 0; i < 4096; ++i) {
            permutation[i] = i;
            hash[i] = i % modulus;
        }
        Generator g(seed);
        for (int i = 0; i < 4096; ++i) {
            const int j = g.NextInt(4096);
            std::swap(permutation[i], permutation[j]);
            std::swap(hash[i], hash[j]);
        }
    }
    int Hash(int i, int j) const { return hash[permutation[i & 4095] ^ (j & 4095)]; }
};

inline std::vector<double> Lattice(int32_t seed, double a)
{
    const int n = 258;
    std::vector<double> lattice(n);
    for (int i = 0; i < n; ++i)
        lattice[i] = (-a + 2.0 * a * (static_cast<double>(i) / (n - 1))) * 1.2;
    Generator g(seed);
    for (int i = 0; i < n; ++i)
        std::swap(lattice[i], lattice[g.NextInt(n)]);
    return lattice;
}

struct Noise {
    Tables tables;
    std::vector<double> lattice;
    bool quintic;
    Noise(int32_t seed, double amplitude, bool quintic_)
        : tables(seed, 256), lattice(Lattice(seed, amplitude)), quintic(quintic_) {}

    double Fade(double t) const
    {
        return quintic ? t * t * t * ((6.0 * t - 15.0) * t + 10.0) : t * t * (3.0 - 2.0 * t);
    }
    double Corner(int cx, int cy, double dx, double dy) const
    {
        const int h = tables.Hash(cx, cy);
        return 0.5 * lattice[h] + dx * lattice[h + 1] + dy * lattice[h + 2];
    }
    /// Unclamped noise at (X, Y) in lattice units; px, py > 0 wrap the corners.
    double At(double X, double Y, int px = 0, int py = 0) const
    {
        const int ix = static_cast<int>(std::floor(X));
        const int iy = static_cast<int>(std::floor(Y));
        const double fx = X - ix, fy = Y - iy;
        const double sx = Fade(fx), sy = Fade(fy);
        int x0 = ix, x1 = ix + 1, y0 = iy, y1 = iy + 1;
        if (px > 0) {
            x0 = Wrap(x0, px);
            x1 = Wrap(x1, px);
            y0 = Wrap(y0, py);
            y1 = Wrap(y1, py);
        }
        return (1 - sx) * (1 - sy) * Corner(x0, y0, fx, fy) + sx * (1 - sy) * Corner(x1, y0, fx - 1, fy) +
               (1 - sx) * sy * Corner(x0, y1, fx, fy - 1) + sx * sy * Corner(x1, y1, fx - 1, fy - 1);
    }
};

/// Octave weights of a fractal field for persistence p: count and weights.
inline int OctaveWeights(double p, double out[5])
{
    double w[5] = {1.0, p, p * p, p * p * p, p * p * p * p};
    const double s = 1.0 + p + p * p + p * p * p + p * p * p * p;
    int count = 5;
    for (int k = 0; k < 5; ++k) {
        w[k] /= s;
        if (w[k] < 0.03) {
            count = k;
            break;
        }
    }
    double total = 0.0;
    for (int k = count - 1; k >= 0; --k)
        total += w[k];
    for (int k = 0; k < count; ++k)
        out[k] = w[k] / total * 1.33;
    return count;
}

constexpr double kOffsetX[5] = {0.0, 23.1, 57.5, 117.4, 202.2};
constexpr double kOffsetY[5] = {0.0, 32.3, 69.2, 138.6, 277.7};

/// Features of a cell with hash h: count and points in cell units.
struct CellFeatures {
    int count = 0;
    double x[10] = {};
    double y[10] = {};
};

inline CellFeatures FeaturesForHash(int h, const double poisson[10])
{
    CellFeatures f;
    Generator g(h);
    const double u = g.NextDouble();
    int n = 3;
    while (u > poisson[n])
        ++n;
    while (poisson[n - 1] > u)
        --n;
    f.count = n;
    for (int i = 0; i < n; ++i) {
        f.x[i] = g.NextDouble();
        f.y[i] = g.NextDouble();
    }
    return f;
}

} // namespace fieldmodel
