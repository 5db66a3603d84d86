/*
 * Opens the GMP and MPFR shared libraries on the first call of Numbers and fills a table of
 * function pointers from them, which the header's macros call through. A missing library or
 * function throws, so no caller gets a partly filled table.
 */
#include "calc/number_library.h"

#include <dlfcn.h>

#include <string>

namespace talven {
namespace {

void* Open(const char* name) {
  void* library = dlopen(name, RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) throw NumberLibraryMissing(dlerror());
  return library;
}

template <typename Function>
void Find(void* library, const char* name, Function& function) {
  void* address = dlsym(library, name);
  if (address == nullptr) throw NumberLibraryMissing(std::string("no ") + name + ": " + dlerror());
  function = reinterpret_cast<Function>(address);
}

NumberLibrary Load() {
  // Neither handle is closed after loading, so the pointers taken from them stay valid.
  void* gmp = Open(TALVEN_GMP_SONAME);
  void* mpfr = Open(TALVEN_MPFR_SONAME);
  NumberLibrary n{};
  Find(mpfr, "mpfr_add", n.add);
  Find(mpfr, "mpfr_sub", n.sub);
  Find(mpfr, "mpfr_mul", n.mul);
  Find(mpfr, "mpfr_div", n.div);
  Find(mpfr, "mpfr_mul_d", n.mul_d);
  Find(mpfr, "mpfr_neg", n.neg);
  Find(mpfr, "mpfr_log2", n.log2);
  Find(mpfr, "mpfr_exp2", n.exp2);
  Find(mpfr, "mpfr_set_d", n.set_d);
  // dlsym needs the exported symbol name; the headers' macros that rename mpfr_set_uj and the mpz
  // functions do not reach into string literals.
  Find(mpfr, "__gmpfr_set_uj", n.set_uj);
  Find(mpfr, "mpfr_get_d", n.get_d);
  Find(mpfr, "mpfr_ui_pow_ui", n.ui_pow_ui);
  Find(gmp, "__gmpz_init", n.z_init);
  Find(gmp, "__gmpz_init_set_ui", n.z_init_set_ui);
  Find(gmp, "__gmpz_clear", n.z_clear);
  Find(gmp, "__gmpz_set", n.z_set);
  Find(gmp, "__gmpz_set_ui", n.z_set_ui);
  Find(gmp, "__gmpz_set_d", n.z_set_d);
  Find(gmp, "__gmpz_add_ui", n.z_add_ui);
  Find(gmp, "__gmpz_sub", n.z_sub);
  Find(gmp, "__gmpz_mul", n.z_mul);
  Find(gmp, "__gmpz_mul_ui", n.z_mul_ui);
  Find(gmp, "__gmpz_mul_2exp", n.z_mul_2exp);
  Find(gmp, "__gmpz_pow_ui", n.z_pow_ui);
  Find(gmp, "__gmpz_ui_pow_ui", n.z_ui_pow_ui);
  Find(gmp, "__gmpz_fdiv_qr", n.z_fdiv_qr);
  Find(gmp, "__gmpz_cmp", n.z_cmp);
  Find(gmp, "__gmpz_get_str", n.z_get_str);
  return n;
}

}  // namespace

const NumberLibrary& Numbers() {
  // If Load throws, the static stays uninitialised and the next call tries again; after a success,
  // later calls just return the table.
  static const NumberLibrary library = Load();
  return library;
}

}  // namespace talven
