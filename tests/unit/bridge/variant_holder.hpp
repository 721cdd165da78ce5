#pragma once
// A message's parameters in a test: takes a floating value and holds one reference, as a message
// does, so a reader is fed exactly what it would find in a received message.
#include <glib.h>

namespace kivo::platform::test_support {

struct Variant {
    explicit Variant(GVariant* v) : v(v ? g_variant_ref_sink(v) : nullptr) {}
    ~Variant() {
        if (v) g_variant_unref(v);
    }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    GVariant* v;
};

}  // namespace kivo::platform::test_support
