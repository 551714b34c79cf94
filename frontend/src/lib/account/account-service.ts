// Who is signed in, with which companies, and which modules each company has.
import { MODULES_HEADER_NAME, modulesHeader, toModuleEntry, type ModuleEntry } from './catalogue';
import { CustomerApiError, QuiloApiError } from './errors';
import { delay, type HttpFetch } from './http';
import { JsonStore, type StoreRegistry } from './json-store';
import { TokenManager } from './token-manager';
import { KeychainTokenStore, type SecretText, type StoredToken } from './tokens';

export interface CompanyLogo {
	url: string;
	alt: string;
}
export interface Company {
	id: string;
	name: string;
	logo: CompanyLogo | null;
	color: string | null;
	colorSecondary: string | null;
}
export interface Account {
	name: string;
	email: string;
	companies: Company[];
}

export interface AccountServiceOptions {
	registry: StoreRegistry;
	secret: SecretText;
	http: HttpFetch;
	apiBase: () => string;
	accountOrigin: string;
	graphqlEndpoint: string;
	clientId: string;
	metafieldNamespace: string;
	/** Headers of the client company a staff member views the app as. */
	actingHeaders: () => Record<string, string>;
	/** Replaces the whole page (a full load). */
	replacePage: (path: string) => void;
	now?: () => number;
	sleep?: (ms: number) => Promise<void>;
}

export const ACCOUNT_QUERY = `query Account($ns: String!) {
  customer {
    displayName
    emailAddress { emailAddress }
    companyContacts(first: 20) {
      nodes {
        company {
          id
          name
          logo: metafield(namespace: $ns, key: "brand_logo") { reference { ... on MediaImage { image { url altText } } } }
          color: metafield(namespace: $ns, key: "brand_color") { value }
          colorSecondary: metafield(namespace: $ns, key: "brand_color_secondary") { value }
        }
      }
    }
  }
}`;

const COLOUR = /^#[0-9a-fA-F]{6}$/;
const colour = (field: unknown): string | null => {
	const value = (field as { value?: unknown } | null)?.value;
	if (typeof value !== 'string') return null;
	const trimmed = value.trim();
	return COLOUR.test(trimmed) ? trimmed.toLowerCase() : null;
};

type Node = Record<string, unknown> | null | undefined;

/** The account from the customer query's data: companies once each, sorted by name in Italian collation. */
export function buildAccount(data: unknown): Account {
	const customer = ((data as Node)?.customer ?? {}) as Record<string, unknown>;
	const email = (customer.emailAddress as Node)?.emailAddress;
	const emailText = typeof email === 'string' ? email : '';
	const displayName = typeof customer.displayName === 'string' ? customer.displayName : '';
	const nodes = ((customer.companyContacts as Node)?.nodes ?? []) as Node[];
	const seen = new Set<string>();
	const companies: Company[] = [];
	for (const node of Array.isArray(nodes) ? nodes : []) {
		const c = node?.company as Node;
		if (!c || typeof c.id !== 'string' || seen.has(c.id)) continue;
		seen.add(c.id);
		const name = typeof c.name === 'string' ? c.name : '';
		const image = (((c.logo as Node)?.reference as Node)?.image ?? null) as Node;
		const url = image?.url;
		const alt = image?.altText;
		companies.push({
			id: c.id,
			name,
			logo:
				typeof url === 'string' && url
					? { url, alt: typeof alt === 'string' && alt ? alt : name }
					: null,
			color: colour(c.color),
			colorSecondary: colour(c.colorSecondary)
		});
	}
	const collator = new Intl.Collator('it');
	companies.sort((a, b) => collator.compare(a.name, b.name));
	return { name: displayName || emailText, email: emailText, companies };
}

export class AccountService {
	readonly store: JsonStore;
	readonly tokens: TokenManager;
	private readonly sleep: (ms: number) => Promise<void>;

	constructor(private readonly options: AccountServiceOptions) {
		this.store = new JsonStore('account.json', options.registry);
		this.tokens = new TokenManager(
			new KeychainTokenStore(this.store, options.clientId, options.secret),
			{
				http: options.http,
				accountOrigin: options.accountOrigin,
				clientId: options.clientId,
				now: options.now
			}
		);
		this.sleep = options.sleep ?? delay;
	}

	hasSession(): Promise<boolean> {
		return this.tokens.hasSession();
	}

	saveToken(token: Omit<StoredToken, 'clientId'> & { clientId?: string }): Promise<void> {
		return this.tokens.saveToken({ ...token, clientId: token.clientId || this.options.clientId });
	}

	async chosenCompany(): Promise<string | null> {
		const id = await this.store.get('company');
		return typeof id === 'string' ? id : null;
	}

	async chooseCompany(id: string | null): Promise<void> {
		if (id === null) await this.store.del('company');
		else await this.store.set('company', id);
	}

	/**
	 * Clears the token in the file, the keychain entry and the chosen company,
	 * each whatever became of the others (the keychain entry alone gone already
	 * ends the session), then loads "/" afresh.
	 */
	async logout(): Promise<void> {
		try {
			await this.tokens.clear();
		} catch (error) {
			console.warn('Sign-out could not clear the store', error);
		}
		try {
			await this.store.del('company');
		} catch (error) {
			console.warn('Sign-out could not clear the store', error);
		}
		this.options.replacePage('/');
	}

	/** Runs a customer-account GraphQL query; answers its `data`. */
	async query(token: string, query: string, variables: Record<string, unknown>): Promise<unknown> {
		const response = await this.options.http(this.options.graphqlEndpoint, {
			method: 'POST',
			headers: { 'Content-Type': 'application/json', Authorization: token },
			body: JSON.stringify({ query, variables })
		});
		if (response.status === 401 || response.status === 403) {
			throw new CustomerApiError('unauthorized', 'Customer Account API rejected the token');
		}
		if (!response.ok)
			throw new CustomerApiError('http_error', `Customer Account API returned ${response.status}`);
		const body = (await response.json()) as {
			data?: unknown;
			errors?: Array<{ message?: unknown }>;
		};
		if (Array.isArray(body.errors) && body.errors.length > 0) {
			throw new CustomerApiError(
				'graphql_error',
				body.errors.map((e) => String(e?.message ?? '')).join('; ')
			);
		}
		return body.data;
	}

	async account(): Promise<Account | null> {
		const token = await this.tokens.getAccessToken();
		if (!token) return null;
		const variables = { ns: this.options.metafieldNamespace };
		let data: unknown;
		try {
			data = await this.query(token, ACCOUNT_QUERY, variables);
		} catch (error) {
			if (!(error instanceof CustomerApiError && error.isAuthFailure)) {
				console.warn('Account lookup failed', error);
				throw error;
			}
			const renewed = await this.tokens.forceRefresh();
			if (!renewed) return null;
			try {
				data = await this.query(renewed, ACCOUNT_QUERY, variables);
			} catch (again) {
				console.warn('Account lookup failed after refresh', again);
				// Only a second refusal ends the session; an outage or a server
				// failure on the retry takes the offline path with the tokens kept.
				if (!(again instanceof CustomerApiError && again.isAuthFailure)) throw again;
				await this.tokens.clear();
				return null;
			}
		}
		return buildAccount(data);
	}

	private async requestModules(token: string): Promise<unknown> {
		const headers: Record<string, string> = {
			...this.options.actingHeaders(),
			[MODULES_HEADER_NAME]: modulesHeader()[MODULES_HEADER_NAME] ?? '',
			Authorization: `Bearer ${token}`
		};
		const response = await this.options.http(`${this.options.apiBase()}/modules`, {
			method: 'GET',
			headers
		});
		if (!response.ok) throw new QuiloApiError(response.status);
		return response.json();
	}

	/** Map from company id to its usable modules; null without a session. */
	async modules(): Promise<Map<string, ModuleEntry[]> | null> {
		const token = await this.tokens.getAccessToken();
		if (!token) return null;
		let answer: unknown;
		try {
			answer = await this.requestModules(token);
		} catch (error) {
			if (error instanceof QuiloApiError && error.status === 401) {
				const renewed = await this.tokens.forceRefresh();
				if (!renewed) return null;
				answer = await this.requestModules(renewed);
			} else if (!(error instanceof QuiloApiError) || error.status >= 500) {
				await this.sleep(2000);
				answer = await this.requestModules(token);
			} else {
				throw error;
			}
		}
		const result = new Map<string, ModuleEntry[]>();
		const companies = (answer as { companies?: unknown } | null)?.companies;
		for (const company of Array.isArray(companies) ? companies : []) {
			const c = company as { id?: unknown; modules?: unknown };
			if (typeof c.id !== 'string' && typeof c.id !== 'number') continue;
			const list = Array.isArray(c.modules) ? c.modules : [];
			result.set(
				String(c.id),
				list.map(toModuleEntry).filter((e): e is ModuleEntry => e !== null)
			);
		}
		return result;
	}
}
