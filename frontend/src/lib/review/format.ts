// The reply composer's formatting: Markdown markers around the selection.
export type FormatKind = 'bold' | 'italic' | 'list' | 'link';

export interface Formatted {
	text: string;
	start: number;
	end: number;
}

const MARKERS = { bold: '**', italic: '_' } as const;

function wrap(text: string, a: number, b: number, marker: string): Formatted {
	const m = marker.length;
	if (text.slice(a - m, a) === marker && text.slice(b, b + m) === marker && a >= m) {
		return {
			text: text.slice(0, a - m) + text.slice(a, b) + text.slice(b + m),
			start: a - m,
			end: b - m
		};
	}
	const selected = text.slice(a, b);
	if (selected.length > 2 * m && selected.startsWith(marker) && selected.endsWith(marker)) {
		const inner = selected.slice(m, -m);
		return { text: text.slice(0, a) + inner + text.slice(b), start: a, end: a + inner.length };
	}
	const lead = selected.length - selected.trimStart().length;
	const core = selected.trim();
	const trail = selected.length - lead - core.length;
	const before = text.slice(0, a) + selected.slice(0, lead) + marker;
	const after = marker + selected.slice(selected.length - trail) + text.slice(b);
	return {
		text: before + core + after,
		start: before.length,
		end: before.length + core.length
	};
}

function list(text: string, a: number, b: number): Formatted {
	const lineStart = text.lastIndexOf('\n', a - 1) + 1;
	// A selection that ends right after a line break does not touch the next line.
	const last = b > a && text[b - 1] === '\n' ? b - 1 : b;
	const nextBreak = text.indexOf('\n', last);
	const lineEnd = nextBreak === -1 ? text.length : nextBreak;
	const lines = text.slice(lineStart, lineEnd).split('\n');
	if (a === b && lines.length === 1 && lines[0] === '') {
		const out = text.slice(0, a) + '- ' + text.slice(a);
		return { text: out, start: a + 2, end: a + 2 };
	}
	const filled = lines.filter((l) => l.trim() !== '');
	const all = filled.length > 0 && filled.every((l) => l.startsWith('- '));
	const changed = lines.map((l) => (l.trim() === '' ? l : all ? l.slice(2) : `- ${l}`));
	const block = changed.join('\n');
	return {
		text: text.slice(0, lineStart) + block + text.slice(lineEnd),
		start: lineStart,
		end: lineStart + block.length
	};
}

function link(text: string, a: number, b: number): Formatted {
	const selected = text.slice(a, b);
	if (/^https?:\/\/\S+$/i.test(selected)) {
		const out = `[](${selected})`;
		return { text: text.slice(0, a) + out + text.slice(b), start: a + 1, end: a + 1 };
	}
	const label = selected || 'link';
	const out = `[${label}](https://)`;
	const urlStart = a + label.length + 3;
	return {
		text: text.slice(0, a) + out + text.slice(b),
		start: urlStart,
		end: urlStart + 'https://'.length
	};
}

/** Applies a format to the text and answers the new text and selection. */
export function applyFormat(text: string, start: number, end: number, kind: FormatKind): Formatted {
	const a = Math.min(start, end);
	const b = Math.max(start, end);
	switch (kind) {
		case 'bold':
		case 'italic':
			return wrap(text, a, b, MARKERS[kind]);
		case 'list':
			return list(text, a, b);
		case 'link':
			return link(text, a, b);
	}
}

/** The format of a key press in the text area (Command or Control with B or I), or null. */
export function formatShortcut(event: {
	key: string;
	metaKey: boolean;
	ctrlKey: boolean;
	altKey: boolean;
	shiftKey: boolean;
}): FormatKind | null {
	if (!(event.metaKey || event.ctrlKey) || event.altKey || event.shiftKey) return null;
	const key = event.key.toLowerCase();
	return key === 'b' ? 'bold' : key === 'i' ? 'italic' : null;
}

/** Whether shortcuts read with the Command key here. */
export const isMac = (): boolean =>
	typeof navigator !== 'undefined' && /Mac|iPhone|iPad/.test(navigator.platform);
