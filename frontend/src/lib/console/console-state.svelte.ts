// The team console's page state and what changes it: start, refresh, the
// optimistic change of one company, new company. Navigation itself is in
// navigation.ts; this module holds the state those functions move.
import type { AdminApi } from '$lib/api/admin-api';
import { CompanyForm } from './company-form.svelte';
import { texts } from '$lib/texts';
import {
	chooseSection,
	companyFromQuery,
	findActivation,
	findCompany,
	initialNav,
	openActivation,
	openCalendar,
	openCompanyActivation,
	openThread,
	openToday,
	pickCompany,
	rememberPosition,
	safeStorage,
	type KeyValueStore,
	type NavState
} from './navigation';
import {
	toCompanies,
	toManifests,
	type Activation,
	type Company,
	type ModuleManifest
} from './records';

export type ConsoleApi = Pick<AdminApi, 'me' | 'companies' | 'manifests' | 'createCompany'>;

export interface ConsoleDeps {
	api: ConsoleApi;
	storage?: KeyValueStore;
	/** A failed request: the shared failure handling shows it. */
	failed: (error: unknown) => void;
	toastSaved: (message: string) => void;
	now?: () => number;
}

const clone = <T>(value: T): T => JSON.parse(JSON.stringify(value)) as T;

export class ConsoleState {
	isAdmin: boolean | null = $state(null);
	// Replaced whole on every change (see `apply`), never changed in place: a
	// thousand companies behind deep proxies made every read of a card cost.
	companies: Company[] | null = $state.raw(null);
	manifests: Record<string, ModuleManifest> = $state({});
	nav: NavState = $state(initialNav());
	refreshing = $state(false);
	contentKey = $state(0);
	reload = $state(0);
	newCompanyOpen = $state(false);
	newCompanyName = $state('');
	writeAboutOpen = $state(false);

	readonly storage: KeyValueStore;
	private form: { id: string; form: CompanyForm } | null = null;

	constructor(private readonly deps: ConsoleDeps) {
		this.storage = deps.storage ?? safeStorage();
	}

	get company(): Company | null {
		return findCompany(this.companies, this.nav.selected);
	}

	/** The company page's form: kept while the same company stays selected, also across refreshes. */
	formFor(companyId: string): CompanyForm {
		if (this.form?.id !== companyId)
			this.form = {
				id: companyId,
				form: new CompanyForm({ apply: this.apply, onchanged: this.onchanged })
			};
		return this.form.form;
	}

	get activation(): Activation | null {
		return findActivation(this.company, this.nav.openInstance);
	}

	private move(next: NavState): void {
		const moved = next.section !== this.nav.section || next.openInstance !== this.nav.openInstance;
		this.nav = next;
		if (moved || next.selected) rememberPosition(this.nav, this.storage);
	}

	pick = (id: string | null) => this.move(pickCompany(this.nav, this.companies, id, this.storage));
	open = (id: string | null) => this.move(openActivation(this.nav, id));
	choose = (section: string) => this.move(chooseSection(this.nav, section));
	showToday = () => this.move(openToday(this.nav, this.companies, this.storage));
	showCalendar = () => this.move(openCalendar(this.nav, this.companies, this.storage));
	openThread = (companyId: string, thread: string) =>
		this.move(openThread(this.nav, this.companies, companyId, thread, this.storage));
	goToActivation = (companyId: string, instance: string) =>
		this.move(openCompanyActivation(this.nav, this.companies, companyId, instance, this.storage));
	setThread = (thread: string | null) => (this.nav = { ...this.nav, thread });

	/** Start: staff check, companies, manifests, then the "company" query. Answers the address to replace, if any. */
	async start(search: string): Promise<{ replace: boolean }> {
		try {
			this.isAdmin = (await this.deps.api.me()).isAdmin === true;
		} catch {
			this.isAdmin = false;
		}
		if (!this.isAdmin) return { replace: false };
		try {
			this.companies = toCompanies(await this.deps.api.companies());
		} catch (error) {
			this.deps.failed(error);
		}
		try {
			this.manifests = toManifests(await this.deps.api.manifests());
		} catch {
			this.manifests = {};
		}
		const query = companyFromQuery(search, this.companies);
		if (query.company) this.pick(query.company.id);
		return { replace: query.present };
	}

	/** Reloads the companies; a selected company that is gone is unselected. Throws on failure. */
	async reloadCompanies(): Promise<void> {
		const companies = toCompanies(await this.deps.api.companies());
		this.companies = companies;
		if (this.nav.selected && !findCompany(companies, this.nav.selected)) {
			this.nav = { ...this.nav, selected: null, openInstance: null };
		}
	}

	onchanged = () => this.reloadCompanies();

	refresh = async (): Promise<void> => {
		if (this.refreshing || this.isAdmin !== true) return;
		this.refreshing = true;
		try {
			try {
				await this.reloadCompanies();
			} catch (error) {
				this.deps.failed(error);
				return;
			}
			try {
				this.manifests = toManifests(await this.deps.api.manifests());
			} catch {
				// The previous manifests stay.
			}
			this.contentKey += 1;
		} finally {
			this.refreshing = false;
		}
	};

	/** Optimistic change of one company; answers the function that puts the list back. */
	apply = (companyId: string, change: (c: Company) => void): (() => void) => {
		const kept = this.companies;
		if (!kept) return () => {};
		this.companies = kept.map((c) => {
			if (String(c.id) !== String(companyId)) return c;
			const copy = clone($state.snapshot(c) as Company);
			change(copy);
			return copy;
		});
		return () => {
			this.companies = kept;
		};
	};

	openNewCompany = () => {
		this.newCompanyOpen = true;
	};

	async createCompany(): Promise<void> {
		const name = this.newCompanyName.trim();
		if (!name) return;
		const now = (this.deps.now ?? Date.now)();
		const placeholder: Company = {
			id: `tmp-${now}`,
			name,
			color: null,
			colorSecondary: null,
			logo: null,
			webhook: null,
			notifyAdmins: null,
			contacts: [],
			modules: []
		};
		const kept = this.companies;
		this.companies = [...(kept ?? []), placeholder];
		this.pick(placeholder.id);
		this.newCompanyOpen = false;
		this.newCompanyName = '';
		let created: string;
		try {
			const answer = await this.deps.api.createCompany(name);
			created = String((answer as { id?: unknown }).id ?? '');
		} catch (error) {
			this.companies = kept;
			this.nav = { ...this.nav, selected: null, openInstance: null };
			this.newCompanyName = name;
			this.newCompanyOpen = true;
			this.deps.failed(error);
			return;
		}
		// The company exists now: a failed reload must not look like a failed creation.
		try {
			await this.reloadCompanies();
		} catch (error) {
			// Until a reload succeeds the placeholder stands for the created company.
			if (created)
				this.companies = (this.companies ?? []).map((c) =>
					c.id === placeholder.id ? { ...c, id: created } : c
				);
			this.deps.failed(error);
		}
		if (created) this.pick(created);
		this.deps.toastSaved(texts.t.admin.saved);
	}
}
