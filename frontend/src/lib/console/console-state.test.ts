import { describe, expect, it } from 'vitest';
import { ConsoleState, type ConsoleApi } from './console-state.svelte';
import { memoryStorage } from './fixtures';

const raw = (id: string, name = `C${id}`) => ({ id, name, modules: [], contacts: [] });

/** An API whose answers are given per call, in order; an Error is thrown. */
function api(script: Partial<Record<keyof ConsoleApi, unknown[]>>) {
	const calls: string[] = [];
	const next =
		(name: keyof ConsoleApi) =>
		async (...args: unknown[]) => {
			calls.push(`${name}${args.length ? ` ${args.join(',')}` : ''}`);
			const answer = script[name]?.shift();
			if (answer instanceof Error) throw answer;
			return answer;
		};
	return {
		calls,
		api: {
			me: next('me'),
			companies: next('companies'),
			manifests: next('manifests'),
			createCompany: next('createCompany')
		} as unknown as ConsoleApi
	};
}

function consoleWith(script: Partial<Record<keyof ConsoleApi, unknown[]>>) {
	const failures: string[] = [];
	const saved: string[] = [];
	const fake = api(script);
	const state = new ConsoleState({
		api: fake.api,
		storage: memoryStorage(),
		failed: (e) => failures.push((e as Error).message),
		toastSaved: (m) => saved.push(m),
		now: () => 123
	});
	return { state, failures, saved, calls: fake.calls };
}

const manifests = { brand: { blocks: [{ key: 'p', type: 'palette' }] } };

describe('start', () => {
	it.each([
		['me fails', [new Error('down')], false],
		['not staff', [{ isAdmin: false }], false],
		['staff', [{ isAdmin: true }], true]
	])('%s', async (_n, me, isAdmin) => {
		const { state, calls } = consoleWith({ me, companies: [[raw('1')]], manifests: [manifests] });
		await state.start('');
		expect(state.isAdmin).toBe(isAdmin);
		expect(calls.includes('companies')).toBe(isAdmin);
	});

	it('a failed companies request shows its message and leaves the list unloaded', async () => {
		const { state, failures } = consoleWith({
			me: [{ isAdmin: true }],
			companies: [new Error('boom')],
			manifests: [manifests]
		});
		await state.start('');
		expect(state.companies).toBeNull();
		expect(failures).toEqual(['boom']);
	});

	it('the "company" query picks a known company and is always cleared', async () => {
		const known = consoleWith({
			me: [{ isAdmin: true }],
			companies: [[raw('1'), raw('2')]],
			manifests: [{}]
		});
		expect(await known.state.start('?company=2')).toEqual({ replace: true });
		expect(known.state.nav.selected).toBe('2');
		const unknown = consoleWith({
			me: [{ isAdmin: true }],
			companies: [[raw('1')]],
			manifests: [{}]
		});
		expect(await unknown.state.start('?company=9')).toEqual({ replace: true });
		expect(unknown.state.nav.selected).toBeNull();
	});
});

describe('refresh', () => {
	it('reloads companies and manifests, rebuilds the main area; a gone company is unselected', async () => {
		const { state } = consoleWith({
			me: [{ isAdmin: true }],
			companies: [[raw('1'), raw('2')], [raw('1')]],
			manifests: [manifests, {}]
		});
		await state.start('?company=2');
		await state.refresh();
		expect(state.nav.selected).toBeNull();
		expect(state.contentKey).toBe(1);
		expect(state.manifests).toEqual({});
	});

	it('a failed manifests reload keeps the previous ones; a failed companies reload changes nothing', async () => {
		const { state, failures } = consoleWith({
			me: [{ isAdmin: true }],
			companies: [[raw('1')], [raw('1')], new Error('offline')],
			manifests: [manifests, new Error('x')]
		});
		await state.start('');
		await state.refresh();
		expect(Object.keys(state.manifests)).toEqual(['brand']);
		expect(state.contentKey).toBe(1);
		await state.refresh();
		expect(state.contentKey).toBe(1);
		expect(failures).toEqual(['offline']);
		expect(state.refreshing).toBe(false);
	});

	it('a press while a refresh runs does nothing', async () => {
		const { state, calls } = consoleWith({
			me: [{ isAdmin: true }],
			companies: [[], [], []],
			manifests: [{}, {}, {}]
		});
		await state.start('');
		await Promise.all([state.refresh(), state.refresh()]);
		expect(calls.filter((c) => c === 'companies')).toHaveLength(2);
	});
});

describe('new company', () => {
	it('created and reloaded: the answered id is selected', async () => {
		const { state, saved } = consoleWith({
			me: [{ isAdmin: true }],
			companies: [[], [raw('501', 'Nuova')]],
			manifests: [{}],
			createCompany: [{ id: 501 }]
		});
		await state.start('');
		state.newCompanyName = '  Nuova ';
		await state.createCompany();
		expect(state.nav.selected).toBe('501');
		expect(state.newCompanyOpen).toBe(false);
		expect(saved).toHaveLength(1);
	});

	it('a failed creation puts the list back and reopens the dialog with the name', async () => {
		const { state, failures } = consoleWith({
			me: [{ isAdmin: true }],
			companies: [[raw('1')]],
			manifests: [{}],
			createCompany: [new Error('offline')]
		});
		await state.start('');
		state.newCompanyName = 'Nuova';
		await state.createCompany();
		expect(state.companies?.map((c) => c.id)).toEqual(['1']);
		expect(state).toMatchObject({ newCompanyOpen: true, newCompanyName: 'Nuova' });
		expect(state.nav.selected).toBeNull();
		expect(failures).toEqual(['offline']);
	});

	it('a failed reload after a creation is not a failed creation', async () => {
		const { state, failures, saved } = consoleWith({
			me: [{ isAdmin: true }],
			companies: [[], new Error('reload failed')],
			manifests: [{}],
			createCompany: [{ id: '501' }]
		});
		await state.start('');
		state.newCompanyName = 'Nuova';
		await state.createCompany();
		expect(state.newCompanyOpen).toBe(false);
		expect(state.nav.selected).toBe('501');
		expect(state.company?.name).toBe('Nuova');
		expect(failures).toEqual(['reload failed']);
		expect(saved).toHaveLength(1);
	});
});

describe('optimistic change', () => {
	it('changes a copy of one company and puts the list back on undo', async () => {
		const { state } = consoleWith({
			me: [{ isAdmin: true }],
			companies: [[raw('1'), raw('2')]],
			manifests: [{}]
		});
		await state.start('');
		const before = state.companies;
		const undo = state.apply('2', (c) => {
			c.name = 'Changed';
		});
		expect(state.companies?.map((c) => c.name)).toEqual(['C1', 'Changed']);
		expect(before?.[1]?.name).toBe('C2');
		undo();
		expect(state.companies?.map((c) => c.name)).toEqual(['C1', 'C2']);
	});
});
