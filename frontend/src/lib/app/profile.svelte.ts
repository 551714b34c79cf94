// The signed-in person's profile, the language the server mails them in, and
// the people directory that gives every avatar its photo.
import type { RequestInitLike } from '$lib/api/request';
import { jsonBody, seg } from '$lib/api/request';

export interface Profile {
	firstName: string;
	lastName: string;
	phone: string;
	email: string;
	avatarUrl: string | null;
}

export interface Person {
	id: string;
	name: string;
	team: boolean;
	avatarUrl: string | null;
}

type ApiRequest = (path: string, init?: RequestInitLike) => Promise<Response>;
type Rec = Record<string, unknown>;
const rec = (v: unknown): Rec =>
	v && typeof v === 'object' && !Array.isArray(v) ? (v as Rec) : {};
const str = (v: unknown): string =>
	typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '';

export function toProfile(raw: unknown): Profile {
	const r = rec(raw);
	return {
		firstName: str(r.firstName),
		lastName: str(r.lastName),
		phone: str(r.phone),
		email: str(r.email),
		avatarUrl: typeof r.avatarUrl === 'string' && r.avatarUrl ? r.avatarUrl : null
	};
}

export function createProfileApi(apiRequest: ApiRequest) {
	const profile = async (p: Promise<Response>) => toProfile(await (await p).json());
	return {
		get: () => profile(apiRequest('/profile')),
		update: (
			fields: Partial<Pick<Profile, 'firstName' | 'lastName' | 'phone'>> & { locale?: string }
		) => profile(apiRequest('/profile', { method: 'PATCH', ...jsonBody(fields) })),
		setAvatar: async (image: Blob) =>
			profile(
				apiRequest('/profile/avatar', {
					method: 'PUT',
					headers: { 'Content-Type': image.type || 'application/octet-stream' },
					body: new Uint8Array(await image.arrayBuffer())
				})
			),
		removeAvatar: () => profile(apiRequest('/profile/avatar', { method: 'DELETE' }))
	};
}

export type ProfileApi = ReturnType<typeof createProfileApi>;

/** Sends the user's language when it differs from the last one sent; a failure lets the next call send again. */
export function createLocaleSync(update: (fields: { locale: string }) => Promise<unknown>) {
	let sent: string | null = null;
	return async function syncLocale(language: string): Promise<void> {
		if (language === sent) return;
		sent = language;
		try {
			await update({ locale: language });
		} catch (error) {
			console.warn('Language not sent', error);
			if (sent === language) sent = null;
		}
	};
}

const trailingDigits = (id: string): string | null => /(\d+)$/.exec(id)?.[1] ?? null;

/** Who works at each company, for avatars; one fetch per company while the page lives. */
export class PeopleDirectory {
	byCompany: Record<string, Person[]> = $state({});
	private fetching = new Set<string>();

	constructor(private readonly apiRequest: ApiRequest) {}

	private ensure(company: string): void {
		if (company in this.byCompany || this.fetching.has(company) || !/^\d+$/.test(company)) return;
		this.fetching.add(company);
		void (async () => {
			let people: Person[] = [];
			try {
				const body = rec(await (await this.apiRequest(`/people/${seg(company)}`)).json());
				people = (Array.isArray(body.people) ? body.people : []).map((p) => {
					const r = rec(p);
					return {
						id: str(r.id),
						name: str(r.name),
						team: r.team === true,
						avatarUrl: typeof r.avatarUrl === 'string' && r.avatarUrl ? r.avatarUrl : null
					};
				});
			} catch (error) {
				console.warn('People lookup failed', error);
			}
			this.fetching.delete(company);
			this.byCompany[company] = people;
		})();
	}

	/**
	 * A person's photo: by the digits their id ends in (the whole run of them,
	 * so "…/42" never takes the photo of "142"), else by exact name among the team.
	 */
	avatarUrl(
		company: string,
		personId: string | null | undefined,
		name?: string | null
	): string | null {
		this.ensure(company);
		const people = this.byCompany[company];
		if (!people) return null;
		const digits = trailingDigits(personId ?? '');
		if (digits !== null) {
			return people.find((p) => trailingDigits(p.id) === digits)?.avatarUrl ?? null;
		}
		if (name) return people.find((p) => p.team && p.name === name)?.avatarUrl ?? null;
		return null;
	}

	/** After the own photo changed: every avatar is fetched again. */
	clear(): void {
		this.byCompany = {};
	}
}

/** The own avatar, one per page. */
export class OwnAvatar {
	url: string | null = $state(null);
	loaded = $state(false);
	set(url: string | null): void {
		this.url = url;
		this.loaded = true;
	}
}
