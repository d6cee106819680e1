#pragma once
// The SystemError that a call must throw.
#include <gtest/gtest.h>

#include "platform/files/system_error.h"

template <typename Call>
SystemError systemErrorOf(Call call) {
  try {
    call();
  } catch (const SystemError& error) {
    return error;
  }
  ADD_FAILURE() << "no SystemError";
  return SystemError("", "", "");
}
