// The fundamental frequency of a stretch of sound, by the cumulative mean
// normalised difference (the YIN method): robust for tones whose harmonics are
// stronger than their fundamental, as a piano's low notes are.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace testaudio {

// mono: at least window + rate / minHz samples. Returns 0 when no period is found.
inline double Fundamental(const std::vector<float>& mono, int rate, double minHz = 40,
                          double maxHz = 1000, size_t window = 4096) {
    const size_t tauMin = static_cast<size_t>(rate / maxHz);
    const size_t tauMax = static_cast<size_t>(rate / minHz);
    if (mono.size() < window + tauMax + 2) return 0;
    std::vector<double> d(tauMax + 2, 0.0);
    for (size_t tau = 1; tau <= tauMax + 1; ++tau) {
        double sum = 0;
        for (size_t j = 0; j < window; ++j) {
            const double diff = double(mono[j]) - double(mono[j + tau]);
            sum += diff * diff;
        }
        d[tau] = sum;
    }
    std::vector<double> cmnd(tauMax + 2, 1.0);
    double running = 0;
    for (size_t tau = 1; tau <= tauMax + 1; ++tau) {
        running += d[tau];
        cmnd[tau] = running > 0 ? d[tau] * double(tau) / running : 1.0;
    }
    size_t best = 0;
    for (size_t tau = tauMin; tau <= tauMax; ++tau) {
        if (cmnd[tau] < 0.15) {
            while (tau + 1 <= tauMax && cmnd[tau + 1] < cmnd[tau]) ++tau;
            best = tau;
            break;
        }
    }
    if (best == 0) {
        for (size_t tau = tauMin; tau <= tauMax; ++tau)
            if (best == 0 || cmnd[tau] < cmnd[best]) best = tau;
    }
    if (best == 0) return 0;
    // Parabolic refinement around the minimum.
    const double a = cmnd[best - 1], b = cmnd[best], c = cmnd[best + 1];
    const double denom = a - 2 * b + c;
    const double shift = denom != 0 ? 0.5 * (a - c) / denom : 0;
    return rate / (double(best) + shift);
}

// Frequency of MIDI note n in equal temperament, A4 (69) = 440 Hz.
inline double NoteHz(int n) {
    return 440.0 * std::pow(2.0, (n - 69) / 12.0);
}

}  // namespace testaudio
