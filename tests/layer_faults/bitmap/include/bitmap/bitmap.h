// The public header of the bitmap library.
#pragma once
