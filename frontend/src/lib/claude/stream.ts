// Reads one line of a Claude run's stream into plain events. Lines come from
// the tool itself (system, assistant, user, result) or from the core
// (app.stderr, app.exit); anything unreadable gives no event.
import type { ClaudeEvent } from './types';

type Json = Record<string, unknown>;

const isObject = (value: unknown): value is Json =>
	typeof value === 'object' && value !== null && !Array.isArray(value);

const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const textOrNull = (value: unknown): string | null => (typeof value === 'string' ? value : null);
const numberOrNull = (value: unknown): number | null =>
	typeof value === 'number' && Number.isFinite(value) ? value : null;

const TARGET_LENGTH = 80;

/** The last part of a path after "/" or "\", or the whole text when that part is empty. */
export function baseName(path: string): string {
	const last = path.split(/[/\\]/).at(-1) ?? '';
	return last === '' ? path : last;
}

/** At most `length` UTF-16 units, never ending on the first half of a surrogate pair. */
function head(value: string, length: number): string {
	if (value.length <= length) return value;
	const code = value.charCodeAt(length - 1);
	const cut = code >= 0xd800 && code <= 0xdbff ? length - 1 : length;
	return value.slice(0, cut);
}

/** What a tool call works on: a file's name, else the start of its pattern, query, address or command. */
export function toolTarget(input: unknown): string {
	if (!isObject(input)) return '';
	for (const key of ['file_path', 'path', 'notebook_path']) {
		if (typeof input[key] === 'string') return baseName(input[key]);
	}
	for (const key of ['pattern', 'query', 'domanda', 'url', 'command', 'description']) {
		if (typeof input[key] === 'string') return head(input[key], TARGET_LENGTH);
	}
	return '';
}

function assistantEvents(line: Json): ClaudeEvent[] {
	const message = line.message;
	const content = isObject(message) ? message.content : undefined;
	if (!Array.isArray(content)) return [];
	const events: ClaudeEvent[] = [];
	for (const item of content) {
		if (!isObject(item)) continue;
		if (item.type === 'text') {
			const trimmed = text(item.text).trim();
			if (trimmed !== '') events.push({ kind: 'text', text: trimmed });
		} else if (item.type === 'tool_use') {
			events.push({ kind: 'tool', tool: text(item.name), target: toolTarget(item.input) });
		}
	}
	return events;
}

/** The events of one channel message (one JSON text); none when it is not readable. */
export function parseStreamLine(message: unknown): ClaudeEvent[] {
	if (typeof message !== 'string') return [];
	let line: unknown;
	try {
		line = JSON.parse(message);
	} catch {
		return [];
	}
	if (!isObject(line)) return [];
	switch (line.type) {
		case 'system':
			return line.subtype === 'init'
				? [{ kind: 'start', model: textOrNull(line.model), sessionId: textOrNull(line.session_id) }]
				: [];
		case 'assistant':
			return assistantEvents(line);
		case 'result':
			return [
				{
					kind: 'result',
					ok: line.is_error !== true && line.subtype === 'success',
					text: text(line.result),
					costUsd: numberOrNull(line.total_cost_usd),
					turns: numberOrNull(line.num_turns)
				}
			];
		case 'app.stderr':
			return [{ kind: 'stderr', text: text(line.text) }];
		case 'app.exit':
			return [{ kind: 'exit', code: numberOrNull(line.code) }];
		default:
			return [];
	}
}
