from os import PathLike
from typing import Iterable, Literal, Mapping, Sequence, TypedDict, Union

__version__: str

Path = Union[str, bytes, PathLike[str], PathLike[bytes]]
Complex = tuple[str, list[str]]
Complexes = Union[Path, Iterable[tuple[str, Iterable[str]]], Mapping[str, Iterable[str]]]
Format = Literal["cxeval", "members", "counted"]

class Error(Exception): ...

def read_complexes(
    path: Union[Path, Iterable[Path], None] = ...,
    format: Union[
        Literal["cxeval", "members", "counted", "rows", "corum", "complexportal", "humap", "go"],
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
) -> dict[str, Union[float, int]]: ...
def match_table(
    predictions: Union[Mapping[str, Complexes], Sequence[Path]],
    reference: Complexes,
    preset: str | None = ...,
    **conventions: Union[float, bool, str, int, Path, None],  # those of match()
) -> list[dict[str, Union[str, float, int]]]: ...
