// Files attached to a request or a reply: each at most 50 MiB, ten at most.

export const MAX_FILE_BYTES = 52_428_800;
export const MAX_FILES = 10;

/** The chosen files after adding some: the too-large ones are refused, the first ten kept. */
export function addFiles<F extends { size: number }>(
	chosen: readonly F[],
	incoming: readonly F[]
): { files: F[]; refused: F[] } {
	const refused = incoming.filter((f) => f.size > MAX_FILE_BYTES);
	const fitting = incoming.filter((f) => f.size <= MAX_FILE_BYTES);
	return { files: [...chosen, ...fitting].slice(0, MAX_FILES), refused };
}
