// What the viewer does with a file: its view kind from the name and type,
// the type its object URL gets, and the size limits.
import { extensionOf } from '../files';

/** The file the viewer shows; `v` only for an earlier version. */
export interface ViewerFile {
	id: string;
	name: string;
	type: string;
	size?: number;
	v?: number;
}

export type ViewKind =
	'pdf' | 'docx' | 'sheet' | 'image' | 'audio' | 'video' | 'markdown' | 'text' | 'none';

export const MIME_BY_EXTENSION: Readonly<Record<string, string>> = {
	pdf: 'application/pdf',
	png: 'image/png',
	jpg: 'image/jpeg',
	jpeg: 'image/jpeg',
	gif: 'image/gif',
	webp: 'image/webp',
	avif: 'image/avif',
	bmp: 'image/bmp',
	svg: 'image/svg+xml',
	mp3: 'audio/mpeg',
	m4a: 'audio/mp4',
	wav: 'audio/wav',
	ogg: 'audio/ogg',
	aac: 'audio/aac',
	flac: 'audio/flac',
	mp4: 'video/mp4',
	m4v: 'video/mp4',
	mov: 'video/quicktime',
	webm: 'video/webm'
};

export const OFFICE_LIMIT = 20_971_520;
export const TEXT_LIMIT = 2_000_000;

const SHEET_EXTENSIONS = new Set(['xlsx', 'xlsm', 'xlsb', 'xls', 'ods', 'csv', 'tsv']);
const TEXT_EXTENSIONS = new Set(
	'txt md markdown json xml log yml yaml ini sql html htm css js ts'.split(' ')
);
const SHEET_TYPES = new Set([
	'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
	'application/vnd.ms-excel.sheet.macroenabled.12',
	'application/vnd.ms-excel.sheet.binary.macroenabled.12',
	'application/vnd.oasis.opendocument.spreadsheet'
]);

export function viewKind(name: string, rawType: string): ViewKind {
	const ext = extensionOf(name);
	const type = rawType.toLowerCase();
	if (ext === 'pdf' || type === 'application/pdf') return 'pdf';
	if (ext === 'docx') return 'docx';
	if (SHEET_EXTENSIONS.has(ext)) return 'sheet';
	const mapped = MIME_BY_EXTENSION[ext] ?? '';
	for (const kind of ['image', 'audio', 'video'] as const)
		if (type.startsWith(`${kind}/`) || mapped.startsWith(`${kind}/`)) return kind;
	if (ext === 'md' || ext === 'markdown') return 'markdown';
	if (TEXT_EXTENSIONS.has(ext) || type.startsWith('text/')) return 'text';
	if (ext === '' || !(ext in MIME_BY_EXTENSION)) {
		if (type === 'application/vnd.openxmlformats-officedocument.wordprocessingml.document')
			return 'docx';
		if (SHEET_TYPES.has(type) || (type === 'application/vnd.ms-excel' && ext !== 'csv'))
			return 'sheet';
	}
	return 'none';
}

/**
 * The type of the object URL a preview is drawn from. A PDF frame is always
 * typed "application/pdf": a file that only claims to be a PDF (an ".svg" sent
 * as application/pdf) must never be drawn as an active document of the app's
 * own origin inside the frame.
 */
export function objectUrlType(kind: ViewKind, name: string, type: string): string {
	if (kind === 'pdf') return 'application/pdf';
	return MIME_BY_EXTENSION[extensionOf(name)] ?? type;
}

/** The known size refuses a Word file or workbook before it is downloaded. */
export const officeTooBig = (kind: ViewKind, size: number | undefined): boolean =>
	(kind === 'docx' || kind === 'sheet') && size !== undefined && size > OFFICE_LIMIT;
