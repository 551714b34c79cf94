import { describe, expect, test } from 'vitest';
import type { SetupAnswer, SetupPayload } from './api';
import { ConnectionForm, mergeServerForm } from './connection-form.svelte';

describe('mergeServerForm', () => {
	const base = { a: '1', b: '1', o: { x: 1 } };
	test.each([
		[
			'no base: the server wins',
			{ a: 'u', b: 'u', o: { x: 9 } },
			null,
			null,
			{ a: '2', b: '2', o: { x: 2 } }
		],
		[
			'untouched fields take the server value',
			{ ...base, a: 'edit' },
			base,
			null,
			{ a: 'edit', b: '2', o: { x: 2 } }
		],
		[
			'objects compare by their JSON',
			{ a: '1', b: '1', o: { x: 1 } },
			base,
			null,
			{ a: '2', b: '2', o: { x: 2 } }
		],
		[
			'a field being saved takes the answer',
			{ a: 'saved', b: 'edit', o: { x: 1 } },
			base,
			{ a: 'saved', b: '1', o: { x: 1 } },
			{ a: '2', b: 'edit', o: { x: 2 } }
		]
	])('%s', (_name, form, baseline, saving, expected) => {
		expect(mergeServerForm(form, { a: '2', b: '2', o: { x: 2 } }, baseline, saving)).toEqual(
			expected
		);
	});
});

function deferred<T>() {
	let resolve!: (value: T) => void;
	let reject!: (error: unknown) => void;
	const promise = new Promise<T>((ok, fail) => ((resolve = ok), (reject = fail)));
	return { promise, resolve, reject };
}

function setupForm() {
	const log: unknown[] = [];
	let setup = deferred<SetupAnswer>();
	let sent: SetupPayload | null = null;
	const visibleCalls: unknown[] = [];
	let refuse = false;
	const form = new ConnectionForm({
		api: {
			setup: (payload) => ((sent = payload), setup.promise),
			refresh: async () => void log.push('refresh'),
			visible: async (names) => {
				visibleCalls.push(names);
				if (refuse) throw new Error('no');
			},
			promptOnly: async (names) => void visibleCalls.push({ promptOnly: names })
		},
		reload: () => log.push('reload'),
		failureText: (e) => String((e as Error).message),
		saved: (outcome) => log.push(outcome),
		problem: (text) => log.push(`problem ${text}`)
	});
	return {
		form,
		log,
		visibleCalls,
		sent: () => sent,
		answer: (a: SetupAnswer) => setup.resolve(a),
		fail: (e: unknown) => setup.reject(e),
		again: () => (setup = deferred()),
		refuse: () => (refuse = true)
	};
}

const admin = (over: Record<string, unknown> = {}) => ({
	url: 'https://a.test/mcp',
	auth: 'bearer',
	headerName: '',
	clientId: '',
	scope: '',
	hasSecret: true,
	tools: [
		{ name: 'a', visible: true },
		{ name: 'b', visible: true },
		{ name: 'c', visible: true, promptOnly: true }
	],
	...over
});

describe('save and test', () => {
	test('an edit made while a save runs stays; the saved field shows the answer', async () => {
		const s = setupForm();
		s.form.fill(admin());
		s.form.form.auth = 'header';
		s.form.form.headerName = 'X-Key';
		const saving = s.form.save();
		expect(s.form.saving).toBe(true);
		s.form.form.url = 'https://edited.test/mcp';
		s.answer({ admin: admin({ auth: 'header', headerName: 'X-Api-Key' }), tools: 3 });
		await saving;
		expect(s.form.form).toMatchObject({
			url: 'https://edited.test/mcp',
			auth: 'header',
			headerName: 'X-Api-Key'
		});
		expect(s.log).toEqual([{ tools: 3 }, 'reload']);
		expect(s.form.saving).toBe(false);
	});

	test('a blank secret is not sent; a typed one is sent trimmed and cleared', async () => {
		const s = setupForm();
		s.form.fill(admin());
		s.form.secret = '   ';
		s.answer({ admin: admin(), tools: 0 });
		await s.form.save();
		expect(s.sent()).not.toHaveProperty('secret');
		s.again();
		s.form.secret = ' tok ';
		s.answer({ admin: admin(), tools: 0 });
		await s.form.save();
		expect(s.sent()).toMatchObject({ secret: 'tok' });
		expect(s.form.secret).toBe('');
	});

	test('a secret changed during the save stays', async () => {
		const s = setupForm();
		s.form.fill(admin());
		s.form.secret = 'one';
		const saving = s.form.save();
		s.form.secret = 'two';
		s.answer({ admin: admin(), tools: 0 });
		await saving;
		expect(s.form.secret).toBe('two');
	});

	test.each([
		['the server error', { admin: admin(), error: 'timeout', tools: 0 }, { error: 'timeout' }],
		[
			'an account still to connect',
			{ admin: admin({ connection: { connected: false } }), tools: 0 },
			{ oauth: true }
		],
		['the tool count', { admin: admin(), tools: 3 }, { tools: 3 }]
	])('the toast tells %s', async (_name, answer, outcome) => {
		const s = setupForm();
		s.form.fill(admin());
		s.answer(answer as SetupAnswer);
		await s.form.save();
		expect(s.log).toEqual([outcome, 'reload']);
	});

	test('a failed save shows its message and keeps the form', async () => {
		const s = setupForm();
		s.form.fill(admin());
		s.form.form.url = 'https://new.test';
		s.fail(new Error('refused'));
		await s.form.save();
		expect(s.log).toEqual(['problem refused']);
		expect(s.form.form.url).toBe('https://new.test');
		expect(s.form.saving).toBe(false);
	});

	test('a blank address saves nothing', async () => {
		const s = setupForm();
		s.form.fill(admin({ url: '' }));
		await s.form.save();
		expect(s.sent()).toBeNull();
	});
});

describe('visibility', () => {
	test('unticking one of three sends the other two, ticking it again sends null', async () => {
		const s = setupForm();
		s.form.fill(admin());
		await s.form.setVisible('b', false);
		await s.form.setVisible('b', true);
		expect(s.visibleCalls).toEqual([['a', 'c'], null]);
	});

	test('prompt-only sends the list of names', async () => {
		const s = setupForm();
		s.form.fill(admin());
		await s.form.setPromptOnly('a', true);
		expect(s.visibleCalls).toEqual([{ promptOnly: ['a', 'c'] }]);
	});

	test('a refused change puts the ticks back', async () => {
		const s = setupForm();
		s.form.fill(admin());
		s.refuse();
		await s.form.setVisible('a', false);
		expect(s.form.tools.map((t) => t.visible)).toEqual([true, true, true]);
		expect(s.log).toEqual(['problem no']);
	});
});
