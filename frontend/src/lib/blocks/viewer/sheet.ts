// Workbooks through the spreadsheet reader, loaded on first use.
import { columnLetters, MAX_COLS, MAX_ROWS, rowsShown, type Table } from './table';

type Reader = typeof import('@e965/xlsx');
let reader: Promise<Reader> | null = null;
const loadReader = (): Promise<Reader> => (reader ??= import('@e965/xlsx'));

export async function readWorkbook(bytes: Uint8Array): Promise<Table[]> {
	const XLSX = await loadReader();
	const book = XLSX.read(bytes, {
		type: 'array',
		sheetRows: MAX_ROWS + 1,
		cellHTML: false,
		cellFormula: false,
		cellStyles: false,
		cellDates: false,
		dense: true
	});
	const info = book.Workbook?.Sheets ?? [];
	const hidden = (name: string) => (info.find((s) => s.name === name)?.Hidden ?? 0) !== 0;
	const visible = book.SheetNames.filter((n) => !hidden(n));
	const names = visible.length > 0 ? visible : book.SheetNames;
	return names.map((name) => sheetTable(XLSX, name, book.Sheets[name]));
}

function sheetTable(
	XLSX: Reader,
	name: string,
	sheet: import('@e965/xlsx').WorkSheet | undefined
): Table {
	const empty: Table = {
		name,
		cols: [],
		firstRow: 1,
		rows: [],
		totalRows: 0,
		totalCols: 0,
		named: false
	};
	if (!sheet) return empty;
	// The row limit cuts "!ref"; the whole range stays in "!fullref".
	const full = sheet['!fullref'] ?? sheet['!ref'];
	const cut = sheet['!ref'];
	if (!full || !cut) return empty;
	const whole = XLSX.utils.decode_range(full);
	const loaded = XLSX.utils.decode_range(cut);
	const totalRows = whole.e.r - whole.s.r + 1;
	const totalCols = whole.e.c - whole.s.c + 1;
	const loadedRows = Math.min(loaded.e.r, whole.e.r) - whole.s.r + 1;
	const shownCols = Math.min(totalCols, MAX_COLS);
	const shownRows = rowsShown(Math.min(loadedRows, totalRows), shownCols);
	const rows: string[][] = [];
	for (let r = 0; r < shownRows; r++) {
		const row: string[] = [];
		for (let c = 0; c < shownCols; c++) {
			const address = { r: whole.s.r + r, c: whole.s.c + c };
			const cell = sheet['!data']
				? sheet['!data'][address.r]?.[address.c]
				: sheet[XLSX.utils.encode_cell(address)];
			row.push(cell ? XLSX.utils.format_cell(cell) : '');
		}
		rows.push(row);
	}
	return {
		name,
		cols: Array.from({ length: shownCols }, (_, i) => columnLetters(whole.s.c + i)),
		firstRow: whole.s.r + 1,
		rows,
		totalRows,
		totalCols,
		named: false
	};
}
