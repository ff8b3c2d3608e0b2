"""Pellmora's captures, motion files and rotations as NumPy arrays.

Every function applies the C++ library's own operation to each element or row of
its arrays, so results agree with the library bit for bit. Arrays are float32
(other dtypes are converted); rotations take any leading shape, (N, 3) for
angles, (N, 4) for quaternions (x, y, z, w), (N, 4, 4) or (N, 3, 3) for
matrices in the column-vector convention (p' = M @ p).
"""

from . import _pellmora
from ._pellmora import *  # noqa: F401,F403  (the API is the extension's)

__all__ = [name for name in dir(_pellmora) if not name.startswith("_")]
