import { describe, expect, it } from 'vitest';
import { baseName, parseStreamLine, toolTarget } from './stream';

const line = (value: unknown) => JSON.stringify(value);
const assistant = (...content: unknown[]) => line({ type: 'assistant', message: { content } });

describe('parseStreamLine', () => {
	it.each([
		[
			'init with model and session',
			line({ type: 'system', subtype: 'init', model: 'opus', session_id: 's-1' }),
			[{ kind: 'start', model: 'opus', sessionId: 's-1' }]
		],
		[
			'init without session id',
			line({ type: 'system', subtype: 'init' }),
			[{ kind: 'start', model: null, sessionId: null }]
		],
		['another system line', line({ type: 'system', subtype: 'hook' }), []],
		[
			'text and tool items in order, blank text skipped',
			assistant(
				{ type: 'text', text: '  Ciao\n' },
				{ type: 'text', text: ' \n ' },
				{ type: 'tool_use', name: 'Read', input: { file_path: '/a/b/c.txt' } },
				{ type: 'thinking', thinking: 'hm' }
			),
			[
				{ kind: 'text', text: 'Ciao' },
				{ kind: 'tool', tool: 'Read', target: 'c.txt' }
			]
		],
		[
			'a blank text and a tool give only the tool',
			assistant({ type: 'text', text: '   ' }, { type: 'tool_use', input: {} }),
			[{ kind: 'tool', tool: '', target: '' }]
		],
		[
			'success result with figures',
			line({
				type: 'result',
				subtype: 'success',
				result: 'Fatto',
				total_cost_usd: 0.12,
				num_turns: 3
			}),
			[{ kind: 'result', ok: true, text: 'Fatto', costUsd: 0.12, turns: 3 }]
		],
		[
			'is_error wins over subtype success',
			line({ type: 'result', subtype: 'success', is_error: true, result: 7 }),
			[{ kind: 'result', ok: false, text: '', costUsd: null, turns: null }]
		],
		[
			'a failed subtype',
			line({ type: 'result', subtype: 'error_max_turns', num_turns: '3' }),
			[{ kind: 'result', ok: false, text: '', costUsd: null, turns: null }]
		],
		[
			'standard error from the core',
			line({ type: 'app.stderr', text: 'warn' }),
			[{ kind: 'stderr', text: 'warn' }]
		],
		['standard error without text', line({ type: 'app.stderr' }), [{ kind: 'stderr', text: '' }]],
		['exit with code', line({ type: 'app.exit', code: 0 }), [{ kind: 'exit', code: 0 }]],
		['exit with null code', line({ code: null, type: 'app.exit' }), [{ kind: 'exit', code: null }]],
		[
			'exit with code as text',
			line({ type: 'app.exit', code: '1' }),
			[{ kind: 'exit', code: null }]
		],
		['a user line (tool results)', line({ type: 'user', message: { content: [] } }), []]
	])('%s', (_name, message, events) => {
		expect(parseStreamLine(message)).toEqual(events);
	});

	it.each([
		['not JSON', '{"type": "assistant"'],
		['an empty message', ''],
		['a JSON array', '[1,2]'],
		['a JSON string', '"assistant"'],
		['null', 'null'],
		['not a string', 42],
		['content not an array', line({ type: 'assistant', message: { content: 'hello' } })],
		['message missing', line({ type: 'assistant' })],
		['content items not objects', assistant(null, 'text', 3)]
	])('gives no events and does not throw for %s', (_name, message) => {
		expect(parseStreamLine(message)).toEqual([]);
	});

	it('reads a one-megabyte text line', () => {
		const big = 'x'.repeat(1 << 20);
		expect(parseStreamLine(assistant({ type: 'text', text: big }))).toEqual([
			{ kind: 'text', text: big }
		]);
	});
});

describe('toolTarget', () => {
	it.each([
		['file path of three segments', { file_path: 'a/b/c.ts' }, 'c.ts'],
		['a Windows path', { path: 'C:\\src\\main.rs' }, 'main.rs'],
		['a path ending in a separator stays whole', { path: 'src/' }, 'src/'],
		['notebook path', { notebook_path: '/n/analysis.ipynb' }, 'analysis.ipynb'],
		['file path wins over command', { command: 'ls', file_path: '/x/y' }, 'y'],
		['first of the text members', { url: 'https://a.test', pattern: '*.ts' }, '*.ts'],
		['the Italian question member', { domanda: 'Chi firma?' }, 'Chi firma?'],
		['a path that is not a string is skipped', { file_path: 3, command: 'npm test' }, 'npm test'],
		['none of the members', { other: 'x' }, ''],
		['not an object', 'ls -la', ''],
		['null', null, '']
	])('%s', (_name, input, target) => {
		expect(toolTarget(input)).toBe(target);
	});

	it('keeps the first 80 characters of a long command', () => {
		const command = 'a'.repeat(200);
		expect(toolTarget({ command })).toBe('a'.repeat(80));
	});

	it('never ends on half a surrogate pair', () => {
		const command = `${'a'.repeat(79)}😀tail`;
		const target = toolTarget({ command });
		expect(target).toBe('a'.repeat(79));
		expect(() => encodeURIComponent(target)).not.toThrow();
	});

	it('baseName of a bare name is the name', () => {
		expect(baseName('README.md')).toBe('README.md');
	});
});
