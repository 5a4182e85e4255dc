// A private header of the bitmap library.
#pragma once
