// How a tool's answer is shown: tables from arrays of plain objects, bounded
// in columns and rows; titles and the destructive mark of a tool.
import type { Tool } from './types';

export const TABLE_ROWS = 500;
const COLUMN_SAMPLE = 50;
const MAX_COLUMNS = 12;

type Row = Record<string, unknown>;

const isPlain = (value: unknown): value is Row =>
	typeof value === 'object' &&
	value !== null &&
	!Array.isArray(value) &&
	Object.getPrototypeOf(value) === Object.prototype;

/** An array of plain objects, or the one member of a plain object that is such an array. */
export function tableSource(value: unknown): Row[] | null {
	if (Array.isArray(value)) return value.length > 0 && value.every(isPlain) ? value : null;
	if (!isPlain(value)) return null;
	const found = Object.values(value)
		.map((member) => (Array.isArray(member) ? tableSource(member) : null))
		.filter((source): source is Row[] => source !== null);
	return found.length === 1 ? found[0]! : null;
}

export interface Table {
	columns: string[];
	rows: Row[];
	total: number;
}

export function toTable(source: Row[]): Table {
	const columns: string[] = [];
	for (const row of source.slice(0, COLUMN_SAMPLE)) {
		for (const key of Object.keys(row)) {
			if (columns.length >= MAX_COLUMNS) break;
			if (!columns.includes(key)) columns.push(key);
		}
	}
	return { columns, rows: source.slice(0, TABLE_ROWS), total: source.length };
}

export function cellText(value: unknown): string {
	if (value === null || value === undefined) return '';
	if (typeof value === 'object') return JSON.stringify(value);
	return String(value);
}

/** A "text" item's JSON, or undefined when the text is not JSON. */
export function parseJson(text: string): unknown {
	try {
		return JSON.parse(text);
	} catch {
		return undefined;
	}
}

/** A data address for an image or audio item, only for a real MIME type of that kind. */
export function mediaAddress(
	kind: 'image' | 'audio',
	mimeType: unknown,
	data: unknown
): string | null {
	if (typeof mimeType !== 'string' || typeof data !== 'string') return null;
	if (!new RegExp(`^${kind}/[A-Za-z0-9!#$&^_.+-]+$`).test(mimeType)) return null;
	if (!/^[A-Za-z0-9+/=\s]*$/.test(data)) return null;
	return `data:${mimeType};base64,${data.replace(/\s/g, '')}`;
}

/** An address the link button may open: http and https only. */
export function webAddress(uri: unknown): string | null {
	if (typeof uri !== 'string') return null;
	try {
		const url = new URL(uri);
		return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : null;
	} catch {
		return null;
	}
}

export function toolTitle(tool: Pick<Tool, 'name' | 'title'>): string {
	if (typeof tool.title === 'string' && tool.title !== '') return tool.title;
	const spaced = tool.name.replace(/[_-]+/g, ' ');
	return /^[a-z]/.test(spaced) ? spaced.charAt(0).toUpperCase() + spaced.slice(1) : spaced;
}

export const isDestructive = (tool: Pick<Tool, 'annotations'>): boolean =>
	tool.annotations?.destructiveHint === true && tool.annotations.readOnlyHint !== true;

/** Tools whose name, title and description contain the search text. */
export function searchTools<T extends Tool>(tools: readonly T[], search: string): T[] {
	const needle = search.trim().toLowerCase();
	if (needle === '') return [...tools];
	return tools.filter((t) =>
		[t.name, t.title ?? '', t.description ?? ''].join(' ').toLowerCase().includes(needle)
	);
}

/** "Done · " with the duration: milliseconds below a second, else seconds with one decimal. */
export const durationText = (ms: number): string =>
	ms < 1000 ? `${Math.round(ms)} ms` : `${(ms / 1000).toFixed(1)} s`;
