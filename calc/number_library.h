// MPFR and GMP, loaded when a number first needs them rather than with the
// program: the loader's mapping and binding of the two libraries was the
// dearest step of starting up (some 0.13 ms of 0.9), and the first frame
// needs neither. The program loads them as soon as that frame is out (see
// LoadNumberLibrary); whatever needs them earlier (a tape to resume, --check)
// loads them then.
//
// Included instead of <mpfr.h> and <gmp.h>: the names of the functions the
// calculator calls stand for the loaded ones, so that the code reads as
// MPFR's and GMP's own. A function not listed here fails the program's link,
// which has neither library.
#pragma once

// <cstdint> first: MPFR declares its uintmax_t functions only after it.
#include <cstdint>
#include <stdexcept>

#include <gmp.h>
#include <mpfr.h>

namespace talven {

struct NumberLibrary {
  decltype(&::mpfr_add) add;
  decltype(&::mpfr_sub) sub;
  decltype(&::mpfr_mul) mul;
  decltype(&::mpfr_div) div;
  decltype(&::mpfr_mul_d) mul_d;
  decltype(&::mpfr_neg) neg;
  decltype(&::mpfr_log2) log2;
  decltype(&::mpfr_exp2) exp2;
  decltype(&::mpfr_set_d) set_d;
  decltype(&::mpfr_set_uj) set_uj;
  decltype(&::mpfr_get_d) get_d;
  decltype(&::mpfr_ui_pow_ui) ui_pow_ui;
  decltype(&::mpz_init) z_init;
  decltype(&::mpz_init_set_ui) z_init_set_ui;
  decltype(&::mpz_clear) z_clear;
  decltype(&::mpz_set) z_set;
  decltype(&::mpz_set_ui) z_set_ui;
  decltype(&::mpz_set_d) z_set_d;
  decltype(&::mpz_add_ui) z_add_ui;
  decltype(&::mpz_sub) z_sub;
  decltype(&::mpz_mul) z_mul;
  decltype(&::mpz_mul_ui) z_mul_ui;
  decltype(&::mpz_mul_2exp) z_mul_2exp;
  decltype(&::mpz_pow_ui) z_pow_ui;
  decltype(&::mpz_ui_pow_ui) z_ui_pow_ui;
  decltype(&::mpz_fdiv_qr) z_fdiv_qr;
  decltype(&::mpz_cmp) z_cmp;
  decltype(&::mpz_get_str) z_get_str;
};

// Where a library or one of its functions cannot be had (a broken
// installation): what is missing, as the dynamic loader says.
struct NumberLibraryMissing : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The functions, loaded the first time. Throws NumberLibraryMissing.
const NumberLibrary& Numbers();

// Loads them now, where there is time to spare. Throws NumberLibraryMissing.
inline void LoadNumberLibrary() {
  Numbers();
}

}  // namespace talven

#define mpfr_add (::talven::Numbers().add)
#define mpfr_sub (::talven::Numbers().sub)
#define mpfr_mul (::talven::Numbers().mul)
#define mpfr_div (::talven::Numbers().div)
#define mpfr_mul_d (::talven::Numbers().mul_d)
#define mpfr_neg (::talven::Numbers().neg)
#define mpfr_log2 (::talven::Numbers().log2)
#define mpfr_exp2 (::talven::Numbers().exp2)
#define mpfr_set_d (::talven::Numbers().set_d)
#undef mpfr_set_uj
#define mpfr_set_uj (::talven::Numbers().set_uj)
#define mpfr_get_d (::talven::Numbers().get_d)
#define mpfr_ui_pow_ui (::talven::Numbers().ui_pow_ui)
#undef mpz_init
#define mpz_init (::talven::Numbers().z_init)
#undef mpz_init_set_ui
#define mpz_init_set_ui (::talven::Numbers().z_init_set_ui)
#undef mpz_clear
#define mpz_clear (::talven::Numbers().z_clear)
#undef mpz_set
#define mpz_set (::talven::Numbers().z_set)
#undef mpz_set_ui
#define mpz_set_ui (::talven::Numbers().z_set_ui)
#undef mpz_set_d
#define mpz_set_d (::talven::Numbers().z_set_d)
#undef mpz_add_ui
#define mpz_add_ui (::talven::Numbers().z_add_ui)
#undef mpz_sub
#define mpz_sub (::talven::Numbers().z_sub)
#undef mpz_mul
#define mpz_mul (::talven::Numbers().z_mul)
#undef mpz_mul_ui
#define mpz_mul_ui (::talven::Numbers().z_mul_ui)
#undef mpz_mul_2exp
#define mpz_mul_2exp (::talven::Numbers().z_mul_2exp)
#undef mpz_pow_ui
#define mpz_pow_ui (::talven::Numbers().z_pow_ui)
#undef mpz_ui_pow_ui
#define mpz_ui_pow_ui (::talven::Numbers().z_ui_pow_ui)
#undef mpz_fdiv_qr
#define mpz_fdiv_qr (::talven::Numbers().z_fdiv_qr)
#undef mpz_cmp
#define mpz_cmp (::talven::Numbers().z_cmp)
#undef mpz_get_str
#define mpz_get_str (::talven::Numbers().z_get_str)
