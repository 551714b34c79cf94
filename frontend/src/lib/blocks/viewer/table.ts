// Tables of the viewer (sheets and CSV/TSV) and the reader of delimited text.

export const MAX_ROWS = 1_000;
export const MAX_COLS = 100;
export const MAX_CELLS = 50_000;

export interface Table {
	name: string;
	cols: string[];
	firstRow: number;
	rows: string[][];
	totalRows: number;
	totalCols: number;
	named: boolean;
}

/** Rows shown for a number of shown columns: at most 1,000 and 50,000 cells, at least 1. */
export const rowsShown = (rows: number, cols: number): number =>
	Math.min(rows, MAX_ROWS, Math.max(1, Math.floor(MAX_CELLS / Math.max(1, cols))));

export const isCut = (t: Table): boolean =>
	t.rows.length < t.totalRows || t.cols.length < t.totalCols;

/** Column letters: A to Z, then AA, AB, … */
export function columnLetters(index: number): string {
	let n = index + 1;
	let out = '';
	while (n > 0) {
		const r = (n - 1) % 26;
		out = String.fromCharCode(65 + r) + out;
		n = Math.floor((n - 1) / 26);
	}
	return out;
}

const CANDIDATES = [',', ';', '\t', '|'];

/** The delimiter of a CSV: the most frequent candidate in the first line outside quotes (ties: first in order). */
export function csvDelimiter(text: string): string {
	const counts = new Map(CANDIDATES.map((c) => [c, 0]));
	let quoted = false;
	let fieldStart = true;
	for (let i = 0; i < text.length; i++) {
		const ch = text[i]!;
		if (quoted) {
			if (ch === '"') {
				if (text[i + 1] === '"') i += 1;
				else quoted = false;
			}
			continue;
		}
		if (ch === '\r' || ch === '\n') break;
		if (ch === '"' && fieldStart) {
			quoted = true;
			fieldStart = false;
		} else if (counts.has(ch)) {
			counts.set(ch, counts.get(ch)! + 1);
			fieldStart = true;
		} else fieldStart = false;
	}
	let best = ',';
	let most = 0;
	for (const c of CANDIDATES) {
		if (counts.get(c)! > most) {
			best = c;
			most = counts.get(c)!;
		}
	}
	return best;
}

/**
 * Reads delimited text. Written here rather than with a CSV library: the
 * library picks one line-break sequence for the whole text, and these files mix
 * CR, LF and CR LF; quotes open a field only at its start, and every line is
 * counted even past the lines kept. Keeps `keep` lines; answers them and the count.
 */
export function readDelimited(
	text: string,
	delimiter: string,
	keep: number
): { lines: string[][]; count: number } {
	const lines: string[][] = [];
	let count = 0;
	let row: string[] = [];
	let field = '';
	let quoted = false;
	let atFieldStart = true;
	const endField = () => {
		row.push(field);
		field = '';
		atFieldStart = true;
	};
	const endLine = () => {
		endField();
		if (count < keep) lines.push(row);
		count += 1;
		row = [];
	};
	for (let i = 0; i < text.length; i++) {
		const ch = text[i]!;
		if (quoted) {
			if (ch === '"') {
				if (text[i + 1] === '"') {
					field += '"';
					i += 1;
				} else quoted = false;
			} else field += ch;
			continue;
		}
		if (ch === '"' && atFieldStart) {
			quoted = true;
			atFieldStart = false;
		} else if (ch === delimiter) endField();
		else if (ch === '\r' || ch === '\n') {
			if (ch === '\r' && text[i + 1] === '\n') i += 1;
			endLine();
		} else {
			field += ch;
			atFieldStart = false;
		}
	}
	if (field !== '' || row.length > 0 || quoted) endLine();
	return { lines, count };
}

/** A CSV or TSV file as one table named after the file. */
export function csvTable(name: string, source: string, tsv: boolean): Table {
	const text = source.startsWith('\uFEFF') ? source.slice(1) : source;
	const empty: Table = {
		name,
		cols: [],
		firstRow: 1,
		rows: [],
		totalRows: 0,
		totalCols: 0,
		named: true
	};
	if (text === '') return empty;
	const { lines, count } = readDelimited(text, tsv ? '\t' : csvDelimiter(text), MAX_ROWS + 1);
	const totalCols = lines.reduce((max, l) => Math.max(max, l.length), 0);
	const shownCols = Math.min(totalCols, MAX_COLS);
	const header = lines[0] ?? [];
	const cols = Array.from({ length: shownCols }, (_, i) => header[i]?.trim() || columnLetters(i));
	const data = lines.slice(1);
	const shownRows = rowsShown(data.length, shownCols);
	const rows = data
		.slice(0, shownRows)
		.map((l) => Array.from({ length: shownCols }, (_, i) => l[i] ?? ''));
	return { name, cols, firstRow: 1, rows, totalRows: count - 1, totalCols, named: true };
}
