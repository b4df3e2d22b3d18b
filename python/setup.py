"""Builds cxeval._core with the project's CMake build, for the interpreter
that runs pip, and packages it with cxeval/."""
import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
VERSION = re.search(r"project\(cxeval VERSION ([0-9.]+)",
                    (ROOT / "CMakeLists.txt").read_text()).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve()
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        # The module alone: no tests, R package or cairo (the module draws no
        # PNG or PDF), the common standard headers parsed once, and -O2 as R
        # builds its package (a tenth less to compile than -O3, the same
        # numbers).
        config = ["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                  "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG",
                  "-DCXEVAL_TESTS=OFF", "-DCXEVAL_R=OFF", "-DCXEVAL_CAIRO=OFF", "-DCXEVAL_PCH=ON",
                  f"-DPython_EXECUTABLE={sys.executable}"]
        subprocess.run(config, check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "cxeval_python", "-j",
                        str(os.cpu_count() or 1)], check=True)
        built = next((build / "python" / "cxeval").glob("_core*.so"))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    name="cxeval",
    version=VERSION,
    description="Evaluate predicted protein complexes against functional evidence",
    python_requires=">=3.9",
    install_requires=["numpy"],
    packages=["cxeval"],
    package_data={"cxeval": ["__init__.pyi", "py.typed"]},
    ext_modules=[Extension("cxeval._core", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
