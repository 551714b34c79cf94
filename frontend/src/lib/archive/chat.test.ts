import { describe, expect, it, vi } from 'vitest';
import type { ClaudeEvent } from '$lib/claude/types';
import type { ChatRun } from './api';
import { ChatState } from './chat.svelte';

function deferred<T>() {
	let resolve!: (v: T) => void;
	let reject!: (e: unknown) => void;
	const promise = new Promise<T>((ok, no) => ((resolve = ok), (reject = no)));
	return { promise, resolve, reject };
}

function setup() {
	const runs: {
		run: ChatRun;
		emit: (e: ClaudeEvent) => void;
		id: ReturnType<typeof deferred<number>>;
	}[] = [];
	const api = {
		ask: vi.fn((run: ChatRun, onEvent: (e: ClaudeEvent) => void) => {
			const id = deferred<number>();
			runs.push({ run, emit: onEvent, id });
			return id.promise;
		}),
		reveal: vi.fn(async (_c: string, text: string) => ({
			text: text.replace('[PERSONA_1]', 'Mario'),
			hidden: 1
		})),
		forget: vi.fn(async () => {}),
		localChat: vi.fn(),
		localChatStop: vi.fn(async () => {})
	};
	const claudeStop = vi.fn(async () => {});
	let n = 0;
	let clock = 0;
	const chat = new ChatState({
		api,
		claudeStop,
		uuid: () => `conv-${++n}`,
		now: () => (clock += 500)
	});
	return { api, claudeStop, chat, runs };
}

const nth = <T>(list: T[], i: number): T => {
	const v = list[i];
	if (v === undefined) throw new Error(`nothing at ${i}`);
	return v;
};
const flush = () => new Promise((ok) => setTimeout(ok, 0));

describe('Claude questions', () => {
	it('steps, an anonymised result revealed, the run record', async () => {
		const { chat, runs, api } = setup();
		chat.terms = ['Aurora'];
		void chat.ask(' Chi firma? ', 'it');
		expect(chat.busy).toBe(true);
		const r = nth(runs, 0);
		expect(r.run).toEqual({
			text: 'Chi firma?\n\nRispondi in italiano.',
			model: 'haiku',
			conversation: 'conv-1',
			anonymize: true,
			terms: ['Aurora']
		});
		r.id.resolve(4);
		r.emit({ kind: 'tool', tool: 'mcp__archivio__cerca_archivio', target: 'contratto' });
		r.emit({ kind: 'tool', tool: 'mcp__archivio__elenco_documenti', target: '' });
		r.emit({ kind: 'tool', tool: 'Read', target: 'x' });
		r.emit({ kind: 'result', ok: true, text: 'Firma [PERSONA_1]', costUsd: null, turns: null });
		await flush();
		r.emit({ kind: 'exit', code: 0 });
		const turn = nth(chat.turns, 0);
		expect(turn.steps).toEqual([{ kind: 'search', query: 'contratto' }, { kind: 'list' }]);
		expect([turn.status, turn.answer, turn.raw, turn.hidden]).toEqual([
			'done',
			'Firma Mario',
			'Firma [PERSONA_1]',
			1
		]);
		expect(api.reveal).toHaveBeenCalledWith('conv-1', 'Firma [PERSONA_1]');
	});

	it.each([
		['exit 1 without stderr', [{ kind: 'exit', code: 1 }], 'Claude Code exit 1'],
		['killed by a signal', [{ kind: 'exit', code: null }], 'Claude Code exit ?'],
		[
			'last stderr line',
			[
				{ kind: 'stderr', text: 'first' },
				{ kind: 'stderr', text: '  boom  ' },
				{ kind: 'exit', code: 2 }
			],
			'boom'
		],
		[
			'a failed result',
			[
				{ kind: 'result', ok: false, text: 'limite raggiunto', costUsd: null, turns: null },
				{ kind: 'exit', code: 1 }
			],
			'limite raggiunto'
		]
	])('%s', async (_name, events, error) => {
		const { chat, runs } = setup();
		void chat.ask('q', 'en');
		for (const e of events as ClaudeEvent[]) nth(runs, 0).emit(e);
		expect(nth(chat.turns, 0).status).toBe('failed');
		expect(nth(chat.turns, 0).error).toBe(error);
		expect(nth(chat.turns, 0).ms).toBeGreaterThan(0);
	});

	it('a failed reveal never shows the answer', async () => {
		const { chat, runs, api } = setup();
		const log = vi.spyOn(console, 'error').mockImplementation(() => {});
		api.reveal.mockRejectedValueOnce('mappa illeggibile');
		void chat.ask('q', 'it');
		nth(runs, 0).emit({
			kind: 'result',
			ok: true,
			text: '[PERSONA_1]',
			costUsd: null,
			turns: null
		});
		nth(runs, 0).emit({ kind: 'exit', code: 0 });
		await flush();
		expect(nth(chat.turns, 0)).toMatchObject({ status: 'failed', revealFailed: true, answer: '' });
		expect(log).toHaveBeenCalledWith('archivio: reveal failed', 'mappa illeggibile');
		log.mockRestore();
	});

	it('without anonymisation the text is the answer, no reveal', () => {
		const { chat, runs, api } = setup();
		chat.anonymize = false;
		void chat.ask('q', 'it');
		nth(runs, 0).emit({ kind: 'result', ok: true, text: 'ok', costUsd: null, turns: null });
		expect(nth(chat.turns, 0).status).toBe('done');
		expect(api.reveal).not.toHaveBeenCalled();
	});

	it('stop before the run id: stopped at once, the run stopped when its id arrives', async () => {
		const { chat, runs, claudeStop } = setup();
		const asked = chat.ask('q', 'it');
		chat.stop();
		expect(nth(chat.turns, 0).status).toBe('stopped');
		expect(claudeStop).not.toHaveBeenCalled();
		nth(runs, 0).id.resolve(12);
		await asked;
		expect(claudeStop).toHaveBeenCalledWith(12);
		nth(runs, 0).emit({ kind: 'result', ok: true, text: 'late', costUsd: null, turns: null });
		expect(nth(chat.turns, 0).answer).toBe('');
	});

	it('a refused question fails with the native text', async () => {
		const { chat, runs } = setup();
		const asked = chat.ask('q', 'it');
		nth(runs, 0).id.reject("Il motore dell'Vavezoru è spento");
		await asked;
		expect(nth(chat.turns, 0)).toMatchObject({
			status: 'failed',
			error: "Il motore dell'Vavezoru è spento"
		});
		expect(chat.stopAction).toBeNull();
	});

	it('new conversation: nothing while busy, then forget and a new id', async () => {
		const { chat, runs, api } = setup();
		void chat.ask('q', 'it');
		chat.newConversation();
		expect(chat.turns.length).toBe(1);
		nth(runs, 0).emit({ kind: 'exit', code: 1 });
		chat.newConversation();
		expect(chat.turns).toEqual([]);
		expect(api.forget).toHaveBeenCalledWith('conv-1');
		expect(chat.conversation).toBe('conv-2');
	});
});

describe('local questions', () => {
	it('sources, tokens, done with used markers; the chat id is kept', async () => {
		const { chat, api } = setup();
		chat.model = 'local';
		chat.notebook = 'nb';
		api.localChat.mockImplementation(
			async (_nb: string, _q: string, _c: string | null, on: (m: unknown) => void) => {
				on('not json');
				on({
					type: 'sources',
					sources: [
						{ marker: 1, document_title: 'Contratto', page_start: 2 },
						{ marker: 2, document_title: 'B' }
					]
				});
				on({ type: 'token', text: 'Firma ' });
				on({ type: 'token', text: 'Mario [1]' });
				on({ type: 'done', chat_id: 'c-9', used_markers: [1] });
			}
		);
		await chat.ask('Chi?', 'it');
		expect(api.localChat).toHaveBeenCalledWith('nb', 'Chi?', null, expect.any(Function));
		expect(nth(chat.turns, 0)).toMatchObject({
			status: 'done',
			answer: 'Firma Mario [1]\n\n[1] Contratto, p. 2'
		});
		expect(chat.localChatId).toBe('c-9');
		api.localChat.mockResolvedValueOnce(undefined);
		await chat.ask('Ancora?', 'it');
		expect(nth(api.localChat.mock.calls, 1)[2]).toBe('c-9');
	});

	it.each([
		[
			'an error event',
			async (on: (m: unknown) => void) => on({ type: 'error', message: 'modello fermo' }),
			'modello fermo'
		],
		['a refusal', async () => Promise.reject('spento'), 'spento']
	])('%s fails the turn', async (_name, impl, error) => {
		const { chat, api } = setup();
		chat.model = 'local';
		api.localChat.mockImplementation(
			(_a: string, _b: string, _c: string | null, on: (m: unknown) => void) => impl(on)
		);
		await chat.ask('q', 'it');
		expect(nth(chat.turns, 0)).toMatchObject({ status: 'failed', error });
	});

	it('stop calls the local stop', async () => {
		const { chat, api } = setup();
		chat.model = 'local';
		const done = deferred<void>();
		api.localChat.mockReturnValue(done.promise);
		const asked = chat.ask('q', 'it');
		chat.stop();
		expect(api.localChatStop).toHaveBeenCalled();
		done.resolve();
		await asked;
		expect(nth(chat.turns, 0).status).toBe('stopped');
	});
});
