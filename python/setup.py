"""Builds the package's extension through the project's CMake.

The extension pellmora._pellmora is the CMake target pellmora_python of the
repository root (python/ is its subfolder), configured for the interpreter that
runs this build, built in <root>/build/pip (PELLMORA_PIP_BUILD_DIR changes it)
and copied into the wheel beside the package's Python files. setuptools' own
files go there too, so a build writes nothing into the source tree outside
build/. The version is the root CMakeLists.txt's project(VERSION).
"""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
BUILD = Path(os.environ.get("PELLMORA_PIP_BUILD_DIR") or ROOT / "build" / "pip").resolve()


def project_version():
    if not (ROOT / "CMakeLists.txt").is_file() or not (ROOT / "pellmora").is_dir():
        raise RuntimeError(
            f"pellmora builds from the project's checkout: {HERE} must be the python/ folder "
            "of it (a source distribution of python/ alone is not supported)"
        )
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    found = re.search(r"project\(\s*Pellmora\s+VERSION\s+([0-9]+(?:\.[0-9]+)*)", text)
    if not found:
        raise RuntimeError(f"no project(Pellmora VERSION ...) in {ROOT / 'CMakeLists.txt'}")
    return found.group(1)


class CMakeBuild(build_ext):
    """Builds each extension as the CMake target that makes it."""

    def build_extension(self, ext):
        cmake = shutil.which("cmake")
        if cmake is None:
            raise RuntimeError("building pellmora needs CMake 3.25 or later on PATH")
        tree = BUILD / "cmake"
        subprocess.run(
            [
                cmake, "-S", str(ROOT), "-B", str(tree),
                "-DCMAKE_BUILD_TYPE=Release",
                f"-DPython3_EXECUTABLE={sys.executable}",
                "-DPELLMORA_PYTHON=ON",
                "-DPELLMORA_BUILD_TESTS=OFF",
                "-DPELLMORA_BUILD_BENCHMARKS=OFF",
                "-DPELLMORA_BROWSER_SETUP=OFF",
            ],
            check=True,
        )
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        subprocess.run(
            [cmake, "--build", str(tree), "--target", "pellmora_python", "--parallel", jobs],
            check=True,
        )
        built = tree / "python" / "pellmora" / Path(self.get_ext_filename(ext.name)).name
        if not built.is_file():
            raise RuntimeError(f"CMake built no {built}")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


BUILD.mkdir(parents=True, exist_ok=True)
setup(
    version=project_version(),
    ext_modules=[Extension("pellmora._pellmora", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={
        "egg_info": {"egg_base": str(BUILD)},
        "build": {"build_base": str(BUILD / "setuptools")},
    },
)
