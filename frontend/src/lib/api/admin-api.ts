// Staff operations on the product's API. Values from data are encoded as one
// path segment each.
import type { FileLike } from './customer-api';
import { AdminApiError } from './errors';
import type { Requester } from './request';
import { jsonBody, query, seg } from './request';

const json = async <T = Record<string, unknown>>(response: Response): Promise<T> =>
	(await response.json()) as T;
const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);

export function createAdminApi(r: Requester) {
	const req = r.adminRequest;
	const co = (id: string) => `/admin/companies/${seg(id)}`;
	const mod = (id: string, inst: string) => `${co(id)}/modules/${seg(inst)}`;
	const contact = (id: string, c: string) => `${co(id)}/contacts/${seg(c)}`;
	const done = async (p: Promise<Response>): Promise<void> => {
		await p;
	};
	const fileInit = async (file: FileLike) => ({
		method: 'PUT',
		headers: { 'Content-Type': file.type || 'application/octet-stream' },
		body: new Uint8Array(await file.arrayBuffer())
	});

	return {
		me: async () => json<{ isAdmin?: boolean } & Record<string, unknown>>(await req('/me')),
		manifests: async () =>
			(await json(await req('/admin/manifests'))).manifests as Record<string, unknown>,
		// Reads that screens refresh take the refresher's signal.
		companies: async (signal?: AbortSignal) =>
			list((await json(await req('/admin/companies', { signal }))).companies),
		createCompany: async (name: string) =>
			json(await req('/admin/companies', { method: 'POST', ...jsonBody({ name }) })),
		updateCompany: (id: string, patch: unknown) =>
			done(req(co(id), { method: 'PATCH', ...jsonBody(patch) })),
		telegram: async () => json(await req('/admin/telegram')),
		telegramLink: async () => json(await req('/admin/telegram/link', { method: 'POST' })),
		telegramUnlink: () => done(req('/admin/telegram/link', { method: 'DELETE' })),
		telegramTest: () => done(req('/admin/telegram/test', { method: 'POST' })),
		testWebhook: (id: string, url: string, company: unknown) =>
			done(req(`${co(id)}/webhook-test`, { method: 'POST', ...jsonBody({ url, company }) })),
		uploadLogo: async (id: string, file: FileLike, alt: string) =>
			done(req(`${co(id)}/logo${query({ filename: file.name, alt })}`, await fileInit(file))),
		removeLogo: (id: string) => done(req(`${co(id)}/logo`, { method: 'DELETE' })),
		addContact: async (id: string, email: string, notify = false): Promise<unknown> => {
			const response = await req(`${co(id)}/contacts`, {
				method: 'POST',
				...jsonBody({ email, notify })
			});
			if (!notify || response.status === 204) return null;
			try {
				return ((await response.json()) as { onboarding?: unknown }).onboarding ?? null;
			} catch {
				return null;
			}
		},
		setContactRole: (id: string, c: string, role: string, modules: string[] = []) =>
			done(req(`${contact(id, c)}/role`, { method: 'PUT', ...jsonBody({ role, modules }) })),
		setContactWeekly: (id: string, c: string, on: boolean) =>
			done(req(`${contact(id, c)}/weekly`, { method: 'PUT', ...jsonBody({ on }) })),
		removeContact: (id: string, c: string) => done(req(contact(id, c), { method: 'DELETE' })),
		addModule: async (id: string, module: string, fields: Record<string, unknown> = {}) =>
			(
				await json(
					await req(`${co(id)}/modules`, { method: 'POST', ...jsonBody({ module, ...fields }) })
				)
			).instance,
		setModule: (id: string, inst: string, body: unknown) =>
			done(req(mod(id, inst), { method: 'PUT', ...jsonBody(body) })),
		removeModule: (id: string, inst: string) => done(req(mod(id, inst), { method: 'DELETE' })),
		uploadModuleLogo: async (id: string, inst: string, file: FileLike) =>
			done(req(`${mod(id, inst)}/logo${query({ filename: file.name })}`, await fileInit(file))),
		moduleLogoFromSite: (id: string, inst: string, siteUrl: string) =>
			done(req(`${mod(id, inst)}/logo/favicon`, { method: 'POST', ...jsonBody({ siteUrl }) })),
		removeModuleLogo: (id: string, inst: string) =>
			done(req(`${mod(id, inst)}/logo`, { method: 'DELETE' })),
		teamKeys: async () => {
			try {
				return list((await json(await req('/admin/team-key'))).keys);
			} catch (error) {
				if (error instanceof AdminApiError && error.status === 404) return [];
				throw error;
			}
		},
		createTeamKey: async (publicKey: unknown, wrapped: unknown) =>
			(
				await json(
					await req('/admin/team-key', { method: 'POST', ...jsonBody({ publicKey, wrapped }) })
				)
			).id,
		waiting: async (signal?: AbortSignal) => {
			const body = await json(await req('/admin/waiting', { signal }));
			return { threads: list(body.threads), items: list(body.items) };
		},
		waitingParked: async (signal?: AbortSignal) =>
			list((await json(await req('/admin/waiting', { signal }))).parked),
		park: (company: string, ref: string, parked = true) =>
			done(req('/admin/waiting/park', { method: 'PUT', ...jsonBody({ company, ref, parked }) })),
		today: async (signal?: AbortSignal) => json(await req('/admin/today', { signal })),
		todayDone: (key: string) =>
			done(req('/admin/today/done', { method: 'POST', ...jsonBody({ key }) })),
		calendar: async (from: string, to: string, signal?: AbortSignal) =>
			list((await json(await req(`/admin/calendar${query({ from, to })}`, { signal }))).items),
		addCalendarEvent: async (event: unknown) =>
			json(await req('/admin/calendar', { method: 'POST', ...jsonBody(event) })),
		removeCalendarEvent: (id: string) =>
			done(req(`/admin/calendar/${seg(id)}`, { method: 'DELETE' })),
		liveKeys: async () => list((await json(await req('/admin/live-keys'))).keys),
		createLiveKey: async (label: string) =>
			json(await req('/admin/live-keys', { method: 'POST', ...jsonBody({ label }) })),
		revokeLiveKey: (id: string) => done(req(`/admin/live-keys/${seg(id)}`, { method: 'DELETE' }))
	};
}

export type AdminApi = ReturnType<typeof createAdminApi>;
