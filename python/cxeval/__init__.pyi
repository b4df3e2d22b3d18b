from os import PathLike
from typing import Iterable, Literal, Mapping, Sequence, TypedDict, Union

__version__: str

Path = Union[str, bytes, PathLike[str], PathLike[bytes]]
Complex = tuple[str, list[str]]
Complexes = Union[Path, Iterable[tuple[str, Iterable[str]]], Mapping[str, Iterable[str]]]
Format = Literal["cxeval", "members", "counted", "auto"]

class Error(Exception): ...
class LayoutNote(UserWarning): ...

def read_complexes(
    path: Union[Path, Iterable[Path], None] = ...,
    format: Union[
        Literal[
            "cxeval", "members", "counted", "rows", "corum", "complexportal", "humap", "go", "auto"
        ],
        None,
    ] = ...,
    *,
    obo: Path | None = ...,
    gaf: Path | None = ...,
    names: Literal["uniprot", "symbol", "entrez"] | None = ...,
    organism: str | None = ...,
    min_size: int = ...,
    max_size: int | None = ...,
    dedup: bool = ...,
    map: Path | None = ...,
    map_gaf: Path | None = ...,
    map_to: Literal[3, 11] = ...,
    sets: Literal["all", "none"] = ...,
    max_confidence: int | None = ...,
    complex_column: str | int = ...,
    member_column: str | int = ...,
    drop: str | Sequence[str] = ...,
    id_column: Literal[2, 3, 11] = ...,
    min_genes: int = ...,
    max_genes: int = ...,
) -> list[Complex]: ...

class Preset(TypedDict):
    name: str
    what: str
    min_overlap: float
    mmr_overlap: float
    inclusive: bool
    ppv: Literal["marginal", "covered"]
    duplicates: Literal["keep-first", "keep-all", "drop-all"]
    skip_numeric_proteins: bool

presets: dict[str, Preset]

def match(
    predicted: Complexes,
    reference: Complexes,
    preset: str | None = ...,
    *,
    min_overlap: float | None = ...,
    mmr_overlap: float | None = ...,
    inclusive: bool | None = ...,
    ppv: Literal["marginal", "covered"] | None = ...,
    duplicates: Literal["keep-first", "keep-all", "drop-all"] | None = ...,
    skip_numeric_proteins: bool | None = ...,
    min_size: int = ...,
    format: Format = ...,
    reference_format: Format | None = ...,
    restrict_to: Path | None = ...,
    threads: int = ...,
    cliques: bool = ...,
    max_clique: int | None = ...,
    exclude: Complexes | None = ...,
) -> dict[str, Union[float, int, None]]: ...
def match_table(
    predictions: Union[Mapping[str, Complexes], Sequence[Path]],
    reference: Complexes,
    preset: str | None = ...,
    **conventions: Union[float, bool, str, int, Path, Complexes, None],  # those of match()
) -> list[dict[str, Union[str, float, int, None]]]: ...
def distance(
    a: Complexes,
    b: Complexes,
    *,
    format: Format = ...,
    b_format: Format | None = ...,
) -> dict[str, Union[float, int]]: ...

import numpy as np
import numpy.typing as npt

class Similarity:
    values: npt.NDArray[np.float64] | None
    def genes(self) -> list[str]: ...
    def pairs(self, pairs: Iterable[tuple[str, str]]) -> npt.NDArray[np.float64]: ...
    def matrix(self, genes: Iterable[str] | None = ...) -> npt.NDArray[np.float64]: ...

def similarity(
    obo: Path,
    gaf: Path,
    pairs: Iterable[tuple[str, str]] | None = ...,
    genes: Iterable[str] | None = ...,
    measure: Literal["Wang", "Resnik", "Lin", "Rel", "Jiang"] = ...,
    combine: Literal["BMA", "max", "avg", "rcmax"] = ...,
    ontology: Literal["BP", "MF", "CC"] = ...,
    gosemsim: bool = ...,
    threads: int = ...,
    *,
    drop: str | Sequence[str] = ...,
    id_column: Literal[2, 3, 11] = ...,
    weights: str | None = ...,
    ic_terms: Path | None = ...,
) -> Similarity: ...

Row = dict[str, Union[str, int, float, bool, None]]

def score(
    complexes: Complexes,
    method: Literal["GO", "iGO", "Huh-loc"] | None = ...,
    evidence: Path | None = ...,
    *,
    similarity: Path | None = ...,
    terms: Path | None = ...,
    locations: Path | None = ...,
    obo: Path | None = ...,
    gaf: Path | None = ...,
    ontology: Literal["BP", "MF", "CC"] = ...,
    references: Path | Iterable[Path] = ...,
    match_preset: str | None = ...,
    background: Path | None = ...,
    alpha: float = ...,
    format: Format = ...,
    reference_format: Format | None = ...,
    threads: int = ...,
    network: Path | None = ...,
    penalty: float = ...,
) -> list[Row]: ...
def report(
    predictions: Union[Path, Iterable[Path], Mapping[str, Complexes]],
    output: Path,
    *,
    random: int = ...,
    random_from: Literal["prediction", "evidence"] = ...,
    seed: int = ...,
    **options: Union[Path, Iterable[Path], str, float, int, None],  # the keywords of score()
) -> str: ...
